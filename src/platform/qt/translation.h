// The user's language: which catalog the locale asks for, loading it with Qt's own
// catalogs for the same language, and putting the Qt-free parts' texts into it.
#pragma once
#include <QString>
#include <QStringList>
#include <string>

#include "platform/uitext.h"

class QCoreApplication;

namespace qd {

// The language whose catalog the programs load: the first of LANGUAGE's list (unless the
// locale is C or POSIX), then LC_ALL, LC_MESSAGES and LANG, for which a catalog exists;
// "en" when none has one. `available` lists the catalogs' languages ("en", "ja").
QString ChooseLanguage(const QStringList& available);

// Loads the programs' catalog for ChooseLanguage() and Qt's own catalogs (standard
// buttons, dialogs, the line edit's menu) for the same language. Returns the language.
QString InstallTranslations(QCoreApplication& app);

// Loads `lang`'s catalogs in place of those loaded before (the programs' own and Qt's).
QString InstallLanguage(const QString& lang);

// The languages of the catalogs built into the programs.
QStringList CatalogLanguages();

// `t` in the user's language, its values put in (translated where they are texts).
QString Translate(const UiText& t);
// The same as UTF-8, for standard error and the parts that take std::string.
std::string TranslateUtf8(const UiText& t);

// Replaces %1 to %9 by `values` in one pass; numbers with no value stay as they are.
QString FillArgs(const QString& pattern, const QStringList& values);

} // namespace qd
