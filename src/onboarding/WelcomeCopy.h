#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace pinwick {

// Every text of the welcome window, made for the notes folder of the run.
struct WelcomeCopy {
    struct Paragraph {
        QString lead; // shown in semibold; empty for none
        QString text;
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };

    QString title;
    QString intro;
    QString folder;
    QList<Paragraph> disclosures;
    QString agreement;
    QString terms;

    // Made for the default notes folder and the home folder of this user.
    WelcomeCopy();
    // Made for a notes folder and the home folder of this user.
    explicit WelcomeCopy(const QString& folder);
    // Made for a given folder and home folder (tests).
    WelcomeCopy(const QString& folder, const QString& home);

    // The web domain of the Terms of Use, a build setting; none when the build names no host.
    static std::optional<QString> updateDomain();
    // https://<domain>/terms/, or none without a usable domain.
    static std::optional<QUrl> termsPage(const std::optional<QString>& domain = updateDomain());

    friend bool operator==(const WelcomeCopy&, const WelcomeCopy&) = default;
};

} // namespace pinwick
