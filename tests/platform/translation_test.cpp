// The user's language: which catalog the locale chooses, the catalogs built in, and the
// Qt-free parts' texts put into the chosen language.
#include "platform/qt/translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace qd {
namespace {

// Sets the locale variables for one case and puts the old values back.
class LocaleEnv {
public:
    explicit LocaleEnv(const std::map<std::string, std::string>& values) {
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
            unsetenv(v);
        }
        for (const auto& [k, v] : values)
            setenv(k.c_str(), v.c_str(), 1);
    }
    ~LocaleEnv() {
        for (const auto& [k, v] : saved_) {
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
    }

private:
    static constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ChooseLanguage, FollowsTheLocaleVariablesInTheirOrder) {
    const QStringList available{"en", "ja"};
    struct Case {
        std::map<std::string, std::string> env;
        const char* want;
    } cases[] = {
        {{}, "en"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{{"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANG", "ja_JP.UTF-8"}}, "ja"},
        {{{"LANG", "ja_JP.eucJP@mod"}}, "ja"},
        {{{"LANG", "de_DE.UTF-8"}}, "en"}, // no catalog: English
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "en"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, "ja"},
        {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, "ja"},
        {{{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, "en"},
        // LANGUAGE's list comes first, its first entry with a catalog wins...
        {{{"LANGUAGE", "fr:ja:en"}, {"LANG", "en_US.UTF-8"}}, "ja"},
        {{{"LANGUAGE", "ja_JP"}, {"LANG", "de_DE.UTF-8"}}, "ja"},
        // ...but not where the locale is C, as gettext does.
        {{{"LANGUAGE", "ja"}, {"LANG", "C.UTF-8"}}, "en"},
        {{{"LANGUAGE", "ja"}}, "en"},
    };
    for (const Case& c : cases) {
        LocaleEnv env(c.env);
        std::string shown;
        for (const auto& [k, v] : c.env)
            shown += k + "=" + v + " ";
        EXPECT_EQ(ChooseLanguage(available).toStdString(), c.want) << shown;
    }
}

TEST(Translation, EveryProgramCarriesTheEnglishAndJapaneseCatalogs) {
    const QStringList langs = CatalogLanguages();
    EXPECT_TRUE(langs.contains("en")) << langs.join(',').toStdString();
    EXPECT_TRUE(langs.contains("ja")) << langs.join(',').toStdString();
}

TEST(Translation, FillArgsOnQStringsTakesTheValuesInTheTranslationsOrder) {
    EXPECT_EQ(FillArgs(QString("%3, %1"), {"a", "b", "c"}), "c, a");
    EXPECT_EQ(FillArgs(QString("%1 has %2"), {"%2", "x"}), "%2 has x");
    EXPECT_EQ(FillArgs(QString("50% of %1 and %4"), {"it"}), "50% of it and %4");
}

// A catalog made in the test: the nested family name and the pattern are both translated,
// and the translation may use a value the source does not.
TEST(Translation, TranslatesNestedTextsWithTheInstalledCatalog) {
    UiText t = QD_TR("Archiver", "%1 を扱うには %2 が 必要です。");
    t.Arg(QD_TR("Archiver", "ARJ 形式書庫")).Arg("UNARJ32J.DLL").Arg("libunarj32j.so");
    // Without a catalog for these texts, the source comes out.
    EXPECT_EQ(Translate(t).toStdString(), "ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。");

    class Catalog : public QTranslator {
    public:
        QString translate(const char* context, const char* source, const char*,
                          int) const override {
            if (QByteArray(context) != "Archiver")
                return {};
            if (QString::fromUtf8(source) == "ARJ 形式書庫")
                return "ARJ archives";
            if (QString::fromUtf8(source) == "%1 を扱うには %2 が 必要です。")
                return "%1 need the archiver library %3";
            return {};
        }
        bool isEmpty() const override { return false; }
    } catalog;
    ASSERT_TRUE(QCoreApplication::installTranslator(&catalog));
    EXPECT_EQ(Translate(t).toStdString(), "ARJ archives need the archiver library libunarj32j.so");
    EXPECT_EQ(TranslateUtf8(UiText::Value("%1 as is")), "%1 as is");
    QCoreApplication::removeTranslator(&catalog);
}

} // namespace
} // namespace qd
