#include "app/StatusLine.h"

#include "ink/Palette.h"
#include "look/SettingsText.h"
#include "platform/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pinwick {

using SettingsStyle::inset;

QString SettingsStatus::spoken() const
{
    switch (kind) {
    case Kind::neutral:
        return text;
    case Kind::success:
        return QStringLiteral("Done: ") + text;
    case Kind::warning:
        return QStringLiteral("Warning: ") + text;
    case Kind::error:
        return QStringLiteral("Error: ") + text;
    }
    return text;
}

StatusLine::StatusLine(std::optional<QString> resting, Announce announce, QWidget* parent)
    : QWidget(parent)
    , resting_(std::move(resting))
    , announce_(std::move(announce))
    , glyph_(new QLabel)
    , label_(new SettingsText(SettingsStyle::TextRole::caption, SettingsStyle::Tone::muted,
          SettingsStyle::columnWidth, QString()))
{
    label_->setContentsMargins(0, 0, 0, 0);
    glyph_->setFixedSize(12, 16);
    glyph_->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(inset, 0, inset, 0);
    layout->setSpacing(4);
    layout->addWidget(glyph_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    render();
}

void StatusLine::render()
{
    QString name;
    QColor tint;
    QString description;
    if (status_) {
        switch (status_->kind) {
        case SettingsStatus::Kind::neutral:
            break;
        case SettingsStatus::Kind::success:
            name = QStringLiteral("checkmark.circle");
            tint = Palette::Settings::successStrong();
            description = QStringLiteral("Done:");
            break;
        case SettingsStatus::Kind::warning:
            name = QStringLiteral("exclamationmark.triangle");
            tint = Palette::Settings::warningStrong();
            description = QStringLiteral("Warning:");
            break;
        case SettingsStatus::Kind::error:
            name = QStringLiteral("xmark.octagon");
            tint = Palette::Settings::dangerStrong();
            description = QStringLiteral("Error:");
            break;
        }
    }
    glyphName_ = name;
    if (name.isEmpty()) {
        glyph_->clear();
        glyph_->setHidden(true);
    } else {
        const qreal ratio = devicePixelRatioF();
        glyph_->setPixmap(QPixmap::fromImage(Symbols::image(name, 12, tint, ratio)));
        glyph_->setAccessibleName(description);
        glyph_->setHidden(false);
    }
    label_->setTextWidth(name.isEmpty() ? SettingsStyle::columnWidth : SettingsStyle::columnWidth - (4 + 12));
    label_->setTone(status_ ? SettingsStyle::Tone::ink : SettingsStyle::Tone::muted);
    label_->setText(status_ ? status_->text : resting_.value_or(QString()));
    const bool hidden = !status_ && !resting_;
    if (isWindow() && !hidden) {
        // Not placed in its pane yet: shown now it would come up as a window of its own and take
        // the keyboard for a moment. It shows with the pane instead (not hidden by hand).
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        return;
    }
    setHidden(hidden);
}

void StatusLine::show(const std::optional<SettingsStatus>& status)
{
    const bool unchanged = !seeded_ || status == status_;
    seeded_ = true;
    status_ = status;
    render();
    // Seen only when no part of the window above it is hidden.
    if (status && !unchanged && window() && isVisibleTo(window()) && announce_)
        announce_(status->spoken());
}

} // namespace pinwick
