#pragma once

#include "model/UpGeometry.h"
#include "onboarding/WelcomeCopy.h"
#include "settings/WelcomeChoice.h"
#include "settings/WelcomeKind.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;

namespace pinwick {

class ActionButton;

// The first window a new user sees: a card in the middle of the primary screen with the icon, a title,
// an introduction, where notes are kept and where updates come from, an optional Terms of Use agreement
// and one or two buttons. It reports the button pressed and does nothing else; its owner closes it.
class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<void(WelcomeChoice)>;
    using OpenUrl = std::function<void(const QUrl&)>;

    static constexpr int contentWidth = 446;

    // openUrl opens the Terms of Use page (the default browser when none is given). The agreement row
    // shows only when it is asked for and the build names a Terms of Use page to open.
    WelcomeWindow(const WelcomeCopy& copy, WelcomeKind kind, bool asksAgreement, Choose choose,
        OpenUrl openUrl = {}, std::optional<QUrl> termsPage = WelcomeCopy::termsPage());
    ~WelcomeWindow() override;

    // Sizes and places the window on the primary screen and shows it; takingFocus activates it,
    // floating keeps it above the cards.
    void present(bool takingFocus, bool floating);

    // The content height for the current texts: the paragraphs measured at the text width.
    int contentHeight() const;
    // The bottom-left origin, in the desk's y-up space, of a window of that height on the primary
    // screen's frame; a 1440 × 900 screen at the origin when there is none.
    static UpPoint origin(double height, const std::optional<UpRect>& screen);

    // For tests and the application: the parts of the window.
    ActionButton* defaultButton() const;
    ActionButton* skipButton() const;
    QCheckBox* agreementBox() const;
    ActionButton* termsLink() const;
    // The accessibility text of each paragraph (the introduction, then the two disclosures), and the
    // text it draws.
    QStringList spokenParagraphs() const;
    QStringList drawnParagraphs() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class View;
    View* m_view;
};

} // namespace pinwick
