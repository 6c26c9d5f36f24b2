// The lens catalogue in a real SQLite archive: the example row of a new archive, adding, editing
// and retiring lenses, and CSV files in and out, where a bad line keeps the whole file out.
#include "archive/lenscatalogue.h"
#include "archive/sqlarchive.h"
#include "examfixture.h"
#include "model/chosenlens.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvi {
namespace {

// Each test gets a new temporary folder and so a new SQLite archive file, which starts with only
// the catalogue's example row; nothing carries over between tests.
class Catalogue : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::unique_ptr<SqlArchive> archive;
    std::unique_ptr<LensCatalogue> catalogue;

    void SetUp() override { reopen(); }
    // Resets the catalogue before the archive because the catalogue is built on a reference to
    // *archive and must not outlive it. Opening the same file again is how the tests show that a
    // change was written to the archive and not only held in memory.
    void reopen() {
        catalogue.reset();
        archive.reset();
        ArchiveError error;
        archive = SqlArchive::open(ArchiveSettings::sqliteFile(dir.filePath(QStringLiteral("Orvi.sqlite"))),
                                   &error);
        ASSERT_TRUE(archive) << error.message.toStdString();
        catalogue = std::make_unique<LensCatalogue>(*archive);
    }
    // With retired false only active lenses are listed; true adds the retired ones. A failed list
    // is reported as a test failure and then read as empty, so the caller's size checks fail as
    // well.
    std::vector<CatalogueLens> lenses(bool retired = false) {
        const auto l = catalogue->list(retired);
        EXPECT_TRUE(l) << catalogue->lastError().toStdString();
        return l.value_or(std::vector<CatalogueLens>{});
    }
    // A PC lens with every constant filled in. Its label, built from manufacturer and model, is
    // "Maker One-piece 1". The model argument lets cases vary the lens, and the note holds a comma
    // and quotes.
    static CatalogueLens pcLens(const char* model = "One-piece 1") {
        CatalogueLens l;
        l.manufacturer = QStringLiteral("Maker");
        l.model = QString::fromLatin1(model);
        l.position = QStringLiteral("PC");
        l.aConst = 118.4;
        l.acdConst = 5.2;
        l.surgeonFactor = 1.45;
        l.pacd = 5.64;
        l.a0 = 1.52693;
        l.a1 = 0.4;
        l.a2 = 0.1;
        l.note = QStringLiteral("clinic's own, \"optimised\"");
        return l;
    }
};

TEST_F(Catalogue, NewArchiveHoldsOnlyTheExampleRowWithoutConstants) {
    const std::vector<CatalogueLens> all = lenses(true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].model, kExampleLensModel);
    EXPECT_TRUE(all[0].active);
    // Constants the example row leaves unset are optionals that read false.
    EXPECT_FALSE(all[0].aConst || all[0].acdConst || all[0].surgeonFactor || all[0].pacd || all[0].a0);
}

TEST_F(Catalogue, AddEditAndRetireLastAcrossReopening) {
    const std::optional<qint64> id = catalogue->add(pcLens());
    ASSERT_TRUE(id) << catalogue->lastError().toStdString();
    CatalogueLens stored = pcLens();
    stored.id = *id;
    reopen();
    // What comes back after reopening must equal what was added once the id that add() returned is
    // filled in.
    ASSERT_EQ(catalogue->lens(*id), stored);
    EXPECT_EQ(stored.label(), "Maker One-piece 1");

    stored.aConst = 118.7;
    stored.note = QStringLiteral("re-optimised");
    ASSERT_TRUE(catalogue->update(stored)) << catalogue->lastError().toStdString();
    EXPECT_EQ(catalogue->lens(*id), stored);

    // Retired: gone from the choice, kept for the examinations that name it.
    ASSERT_TRUE(catalogue->setActive(*id, false));
    reopen();
    // A retired lens is left out of the default list, which holds only active lenses.
    for (const CatalogueLens& l : lenses())
        EXPECT_NE(l.id, *id);
    const std::optional<CatalogueLens> retired = catalogue->lens(*id);
    ASSERT_TRUE(retired);
    EXPECT_FALSE(retired->active);
    EXPECT_EQ(retired->model, "One-piece 1");
    ASSERT_TRUE(catalogue->setActive(*id, true));
    // Two lenses: the example row and this one, active again.
    EXPECT_EQ(lenses().size(), 2u);
}

TEST_F(Catalogue, AnExaminationKeepsNamingARetiredLens) {
    const std::optional<qint64> id = catalogue->add(pcLens());
    ASSERT_TRUE(id);
    Examination exam = test::sampleExamination();
    exam.lens[0].lensModel = pcLens().label();
    // The second lens names no catalogue entry, only constants typed in by hand, and must come
    // back as the text "constants typed".
    exam.lens[1].lensModel = QString::fromLatin1(kConstantsTyped);
    ASSERT_TRUE(archive->store(exam)) << archive->lastError().message.toStdString();
    ASSERT_TRUE(catalogue->setActive(*id, false));
    reopen();
    const std::optional<Examination> back = archive->load(exam.id);
    ASSERT_TRUE(back);
    // The examination keeps the lens's label as text, so retiring the lens does not change what
    // the examination names.
    EXPECT_EQ(back->lens[0].lensModel, "Maker One-piece 1");
    EXPECT_EQ(back->lens[1].lensModel, "constants typed");
    // The lens it names is still in the catalogue, retired, with its constants.
    const std::optional<CatalogueLens> lens = catalogue->lens(*id);
    ASSERT_TRUE(lens);
    EXPECT_FALSE(lens->active);
    EXPECT_EQ(lens->aConst, 118.4);
}

TEST_F(Catalogue, RefusesWhatTheBoxesWouldRefuse) {
    ASSERT_TRUE(catalogue->add(pcLens()));
    // Each case breaks one rule of the otherwise valid pcLens. The last adds the lens that is
    // already there, matched by label and position as its message shows.
    const struct {
        const char* name;
        CatalogueLens lens;
        const char* error;
    } cases[] = {
        {"PC A below 100",
         [] {
             auto l = pcLens("x");
             l.aConst = 99;
             return l;
         }(),
         "the A-constant 99 is outside 100-130 for a PC lens"},
        {"AC A above 120",
         [] {
             auto l = pcLens("x");
             l.position = QStringLiteral("AC");
             l.aConst = 121;
             return l;
         }(),
         "the A-constant 121 is outside 110-120 for a AC lens"},
        {"pACD longer than its box",
         [] {
             auto l = pcLens("x");
             // Six characters where the pACD field takes five.
             l.pacd = 5.6432;
             return l;
         }(),
         "the pACD 5.6432 is longer than its box's 5 characters"},
        {"no model",
         [] {
             auto l = pcLens("");
             return l;
         }(),
         "the model is empty"},
        {"no position",
         [] {
             auto l = pcLens("x");
             l.position = QStringLiteral("IC");
             return l;
         }(),
         "the position \"IC\" is neither PC nor AC"},
        {"the same lens twice", pcLens(), "The catalogue already holds \"Maker One-piece 1\" (PC)"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(catalogue->add(c.lens)) << c.name;
        EXPECT_EQ(catalogue->lastError(), QString::fromLatin1(c.error)) << c.name;
    }
    // Only the example row and the first lens: no refused add left a row behind.
    EXPECT_EQ(lenses().size(), 2u);
}

TEST_F(Catalogue, CsvRoundTripAndImportRewritesTheSameLens) {
    // The second row checks that lower-case "ac" is stored as "AC", that doubled quotes read as
    // one quote, that empty constants stay unset and that active 0 imports the lens as retired.
    const QByteArray csv =
        "manufacturer,model,position,a_const,acd_const,surgeon_factor,pacd,a0,a1,a2,note,active\n"
        "Maker,One-piece 1,PC,118.4,5.2,1.45,5.64,1.52693,0.4,0.1,\"own, optimised\",1\n"
        "Maker,\"AC \"\"claw\"\"\",ac,115.3,3.39,-0.31,,,,,,0\n";
    const std::optional<int> n = catalogue->importCsv(csv);
    ASSERT_TRUE(n) << catalogue->lastError().toStdString();
    EXPECT_EQ(*n, 2);
    const std::vector<CatalogueLens> all = lenses(true);
    ASSERT_EQ(all.size(), 3u);
    // all[0] is the example row, and the two imported lenses follow it.
    EXPECT_EQ(all[2].model, "One-piece 1");
    EXPECT_EQ(all[2].note, "own, optimised");
    EXPECT_EQ(all[1].model, "AC \"claw\"");
    EXPECT_EQ(all[1].position, "AC");
    EXPECT_FALSE(all[1].active);
    EXPECT_FALSE(all[1].pacd);

    // What goes out comes back the same.
    const std::optional<QByteArray> out = catalogue->exportCsv();
    ASSERT_TRUE(out);
    // The exported bytes are parsed without the archive. The example row is exported too, so three
    // lenses come back.
    const CatalogueCsv back = parseCatalogueCsv(*out);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    ASSERT_EQ(back.lenses.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        CatalogueLens expected = all[i];
        // Parsed lenses carry no id, so each is compared with its stored lens at id 0.
        expected.id = 0;
        EXPECT_EQ(back.lenses[i], expected) << i;
    }
    // Importing again rewrites those lenses instead of adding them twice.
    ASSERT_TRUE(catalogue->importCsv(*out)) << catalogue->lastError().toStdString();
    // Still three: lenses already in the catalogue are rewritten in place.
    EXPECT_EQ(lenses(true).size(), 3u);
}

TEST_F(Catalogue, BadLineIsNamedAndNothingIsImported) {
    const QByteArray header =
        "manufacturer,model,position,a_const,acd_const,surgeon_factor,pacd,a0,a1,a2,note,active\n";
    const QByteArray good = "Maker,Good,PC,118.4,5.2,1.45,,,,,,1\n";
    // Each file must be refused as a whole: even where an earlier line is good, none of its lines
    // is imported.
    const struct {
        const char* name;
        QByteArray csv;
        const char* error;
    } cases[] = {
        {"constant out of range", header + good + "Maker,Bad,PC,99,5.2,1.45,,,,,,1\n",
         "line 3: the A-constant 99 is outside 100-130 for a PC lens"},
        {"a comma inside a number", header + good + "Maker,Other,PC,118.4,5,2,1.45,,,,,,1\n",
         "line 3: 13 fields where 12 are expected"},
        {"letters for a number", header + "Maker,X,PC,118.4,abc,1.45,,,,,,1\n",
         "line 2: acd_const \"abc\" is not a number"},
        {"a quoted line break counts",
         header + "Maker,\"two\nlines\",PC,118.4,5.2,1.45,,,,,,1\nMaker,Y,PC,1,,,,,,,,1\n",
         "line 4: the A-constant 1 is outside 100-130 for a PC lens"},
        {"unterminated quote", header + good + "Maker,\"open,PC,118.4,5.2,1.45,,,,,,1\n",
         "line 3: a quote is never closed"},
        {"the same lens twice", header + good + good,
         "line 3: the lens \"Maker Good\" (PC) is in the file twice"},
        {"wrong header", "maker,model\n" + good, nullptr},
        {"empty file", QByteArray(), "line 1: the header row is missing"},
        {"active neither 1 nor 0", header + "Maker,Z,PC,118.4,,,,,,,,yes\n",
         "line 2: active \"yes\" is neither 1 nor 0"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(catalogue->importCsv(c.csv)) << c.name;
        if (c.error) {
            EXPECT_EQ(catalogue->lastError(), QString::fromLatin1(c.error)) << c.name;
        } else {
            // The wrong header is checked only by the start of its message.
            EXPECT_TRUE(catalogue->lastError().startsWith(QStringLiteral("line 1: the header must be")))
                << c.name;
        }
        // After each refused file the catalogue still holds only the example row.
        EXPECT_EQ(lenses(true).size(), 1u) << c.name;
    }
}

} // namespace
} // namespace orvi
