/*
 * Picks the user's language from the locale variables among the catalogs built into the resources,
 * installs the programs' and Qt's translators for it, and renders UiText through them.
 * ChooseLanguage gives InstallLanguage the language, and InstallLanguage swaps the translators
 * kept in its static pointers. Translate translates a text's values first, then fills them into
 * the translated pattern with FillArgs.
 */
#include "platform/qt/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace qd {

namespace {

// "ja_JP.UTF-8@x" -> "ja_JP", then "ja".
QStringList Candidates(QString name) {
    name = name.section('.', 0, 0).section('@', 0, 0);
    QStringList out;
    if (name.isEmpty()) {
        return out;
    }
    out << name;
    // A name without a region, such as "de", yields only itself.
    if (name.contains('_')) {
        out << name.section('_', 0, 0);
    }
    return out;
}

bool IsCLocale(const QString& name) {
    return name.isEmpty() || name == "C" || name == "POSIX" || name.startsWith("C.");
}

} // namespace

QString ChooseLanguage(const QStringList& available) {
    // The locale the messages follow: LC_ALL, then LC_MESSAGES, then LANG.
    QString locale;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(var);
        if (!locale.isEmpty()) {
            break;
        }
    }
    // Under a C or POSIX locale LANGUAGE is ignored and English is chosen.
    if (IsCLocale(locale)) {
        return "en";
    }
    QStringList wanted;
    // LANGUAGE entries come first, in order, each followed by its base language: "pt_BR:fr" gives
    // pt_BR, pt, fr, and the locale's candidates follow.
    for (const QString& entry : qEnvironmentVariable("LANGUAGE").split(':', Qt::SkipEmptyParts)) {
        wanted << Candidates(entry);
    }
    wanted << Candidates(locale);
    for (const QString& w : wanted) {
        if (available.contains(w)) {
            return w;
        }
    }
    return "en";
}

QStringList CatalogLanguages() {
    QStringList out;
    for (const QString& f : QDir(":/i18n").entryList({"qd_*.qm"}, QDir::Files)) {
        // "qd_ja.qm" has 8 characters, so mid(3, 2) gives "ja": the "qd_" prefix and ".qm" suffix
        // are cut off.
        out << f.mid(3, f.size() - 6);
    }
    return out;
}

QString InstallLanguage(const QString& lang) {
    // The catalogs installed before, replaced by this language's.
    static QTranslator* own = nullptr;
    static QTranslator* qt = nullptr;
    // Repeated calls remove and delete the earlier translators first, so catalogs never stack.
    for (QTranslator** t : {&own, &qt}) {
        if (*t) {
            QCoreApplication::removeTranslator(*t);
            delete *t;
            *t = nullptr;
        }
    }
    own = new QTranslator(QCoreApplication::instance());
    // A failed load leaves `own` uninstalled but still set, so the next call deletes it.
    if (own->load(":/i18n/qd_" + lang + ".qm")) {
        QCoreApplication::installTranslator(own);
    }
    // Qt's catalogs ship with the system's Qt (none is needed for English).
    if (lang != "en") {
        qt = new QTranslator(QCoreApplication::instance());
        if (qt->load("qtbase_" + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt);
        }
    }
    return lang;
}

QString InstallTranslations(QCoreApplication&) {
    return InstallLanguage(ChooseLanguage(CatalogLanguages()));
}

QString FillArgs(const QString& pattern, const QStringList& values) {
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // "%10" with one value gives values[0] followed by "0", and a % before a number without a
        // value is copied as it is.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const qsizetype n = pattern[i + 1].unicode() - '1';
            if (n < values.size()) {
                out += values[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString Translate(const UiText& t) {
    if (t.IsValue()) {
        return QString::fromStdString(t.Source());
    }
    QStringList values;
    for (const UiText& a : t.Args()) {
        values << Translate(a);
    }
    // Values are filled into the translated pattern in one pass, so a "%1" inside a value stays
    // literal.
    return FillArgs(QCoreApplication::translate(t.Context(), t.Source().c_str()), values);
}

std::string TranslateUtf8(const UiText& t) {
    return Translate(t).toStdString();
}

} // namespace qd
