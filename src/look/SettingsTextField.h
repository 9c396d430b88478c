#pragma once

#include <QLineEdit>

namespace pinwick {

// The single-line text field of the settings look: a white well, its text 6 points in.
class SettingsTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit SettingsTextField(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pinwick
