// orvi-calc: the IOL calculation of the main window from the command line. It fills a headless
// copy of the window's controls with the entries, runs the very same recalculation pass and
// prints what the window would show, digit for digit.
#include "calc/biometry.h"
#include "calc/calcpass.h"
#include "calc/checks.h"
#include "calc/checksview.h"
#include "common/numbers.h"
#include "common/uiservices.h"
#include "common/validate.h"
#include "model/chosenlens.h"
#include "model/formulacomparison.h"
#include "model/mainform.h"
#include "model/readingsgridlayout.h"

#include <QApplication>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

namespace {

using namespace orvi;

// There is no fault status here: an error report raised during the calculation is printed with the
// results, not signalled through the status.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

const char* const kHelp =
    "Usage: orvi-calc --al MM --k1 K --k2 K --pc-a A [--ac-a A] [--dr D] [--formula NAME] [--json]\n"
    "                [--checks] [--pacd P] [--acd MM] [--a0 A0] [--a1 A1] [--a2 A2] [--compare]\n"
    "\n"
    "Computes the IOL power and result tables exactly as the main window does for the same\n"
    "entries, with the same rounding and the user's number format.\n"
    "\n"
    "  --al MM         axial length in millimetres (the ALX box)\n"
    "  --k1 K, --k2 K  keratometry: corneal radius 6.1..11.99 mm or power 28.99..55 D\n"
    "  --pc-a A        A-constant of the PC-IOL (accepted 100..130)\n"
    "  --ac-a A        A-constant of the AC-IOL (accepted 110..120); without it no AC-IOL\n"
    "  --dr D          desired refraction in dioptres (default 0; outside +-9.99 it becomes 0)\n"
    "  --formula NAME  \"REGRESSION EMM/AMMETROPIA\" (default), \"SRK/T\", \"Binkhorst II\",\n"
    "                  \"Holladay\", \"Hoffer Q\" or \"Haigis\" (letter case is ignored)\n"
    "  --pacd P        Hoffer Q's pACD of the PC-IOL (the ACD-Const box; default: the ACD\n"
    "                  constant the window derives from --pc-a). The AC-IOL uses its derived one.\n"
    "  --acd MM        measured anterior chamber depth in mm, which Haigis needs (the window\n"
    "                  takes the average of its ACD readings)\n"
    "  --a0 A0, --a1 A1, --a2 A2\n"
    "                  Haigis constants of the PC-IOL; those not given are a1 0.4, a2 0.1 and\n"
    "                  a0 = (0.62467 A - 68.747) - 0.4 x 3.37 - 0.1 x 23.39 from its A-constant\n"
    "  --compare       every formula side by side for each lens: the power for the desired\n"
    "                  refraction, the nearest half-dioptre lenses below and above it with the\n"
    "                  refraction each leaves, and the spread (also in --json, as \"compare\")\n"
    "  --json          one JSON object instead of the readable summary\n"
    "  --checks        with --json: add the validation findings as \"checks\", a list of\n"
    "                  {\"severity\", \"text\", \"field\"} (the summary always shows them)\n"
    "  --other-al MM, --other-k1 K, --other-k2 K\n"
    "                  the other eye of the same patient: a difference of more than 0.30 mm\n"
    "                  in axial length or 1.00 D in mean K is a finding (look again)\n"
    "  --help          this text\n"
    "\n"
    "Values are read the way the window reads its fields: the leading number of the text, 0\n"
    "when there is none. A value that the window's box would not take as typed is refused\n"
    "(status 2): more than 5 characters for --k1, --k2, --pc-a, --ac-a, --dr, --pacd and\n"
    "--acd, anything but a number for --a0, --a1 and --a2, and for\n"
    "--k1 and --k2 anything but digits and one decimal point, more than two digits before\n"
    "the point or more than two decimals. The axial length is used with two decimals, as\n"
    "the window settles on it once its box has been left (23.456 is computed as 23.46).\n"
    "\n"
    "The validation findings are those of the window's line under the IOL results for the\n"
    "same entries: keratometry and axial length outside the usual ranges (look again) or\n"
    "outside what an eye can have (implausible).\n"
    "\n"
    "Exit status: 0 when the calculation ran (any error report the window would have shown\n"
    "is listed under \"errors\" and its lens keeps the window's reset texts), 2 wrong arguments.\n";

// values holds each value option under its name without dashes. Since assignment goes through
// operator[], a repeated option keeps its last text. formula stays Regression unless --formula
// names another formula.
struct Options {
    std::map<QString, QString> values; // option name without dashes -> text
    bool json = false;
    bool checks = false;
    bool compare = false;
    bool help = false;
    Formula formula = Formula::Regression;
};

// parseOptions fills message on failure, and main prints it and returns kExitUsage.
struct UsageError {
    QString message;
};

// Every option in this list takes a value, given either as "--name=value" or as the next argument.
// The flags --json, --checks, --compare and --help are recognised separately.
const QStringList kValueOptions = {QStringLiteral("al"),      QStringLiteral("k1"),   QStringLiteral("k2"),
                                   QStringLiteral("pc-a"),    QStringLiteral("ac-a"), QStringLiteral("dr"),
                                   QStringLiteral("formula"), QStringLiteral("pacd"), QStringLiteral("acd"),
                                   QStringLiteral("a0"),      QStringLiteral("a1"),   QStringLiteral("a2"),
                                   QStringLiteral("other-al"), QStringLiteral("other-k1"), QStringLiteral("other-k2")};
// Required options are checked in this order once every argument has been read, and the first one
// missing is the one reported.
const QStringList kRequired = {QStringLiteral("al"), QStringLiteral("k1"), QStringLiteral("k2"),
                               QStringLiteral("pc-a")};

// The window's boxes for these options hold at most 5 characters.
constexpr int kBoxLength = 5;
// Only the length is checked here. Names ending in k1 or k2 never reach this check, because
// boxRefusal hands them to kBoxRefusal first.
const QStringList kFiveCharacterBoxes = {QStringLiteral("k1"),   QStringLiteral("k2"), QStringLiteral("pc-a"),
                                         QStringLiteral("ac-a"), QStringLiteral("dr"), QStringLiteral("pacd"),
                                         QStringLiteral("acd")};
// Haigis's constants have no box of their own; they must be numbers as they stand.
const QStringList kPlainNumbers = {QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2")};

// Why the K box would not take text typed key by key, or an empty string when it would. The
// box's own key filter decides; the letter n, which that filter lets through for old habit's
// sake, is no part of a number and is refused here too.
QString kBoxRefusal(const QString& text, const QString& tag) {
    // The text is replayed one key at a time through mValidateNo against the text accepted so far,
    // as typing it into the box would. The length test comes before each key, so a sixth character
    // is refused. For example, with "123" the filter is expected to refuse the 3; no point has
    // been typed yet, so it is reported as too many digits before the point.
    QString typed;
    for (const QChar c : text) {
        if (typed.size() >= kBoxLength) return QStringLiteral("the box takes at most 5 characters");
        // allowDecimal and decimals are set afresh for every key, so no key's validation starts
        // from values the previous call left behind.
        bool allowDecimal = true;
        int decimals = 2;
        const int key = c.unicode();
        // A refused 'n' is neither a digit nor a point, so it is reported as a letter.
        const bool refused = c == QLatin1Char('n') ||
                             mValidateNo({typed, tag, kBoxLength, 0}, key, allowDecimal, decimals) == 0;
        if (refused) {
            if (!c.isDigit() && c != QLatin1Char('.'))
                return QStringLiteral(
                    "a K box takes digits and one decimal point only (no sign, no letters)");
            if (c == QLatin1Char('.')) return QStringLiteral("a K box takes one decimal point only");
            if (typed.contains(QLatin1Char('.'))) return QStringLiteral("a K box takes at most two decimals");
            return QStringLiteral("a K box takes at most two digits before the decimal point");
        }
        typed += c;
    }
    return QString();
}

// The rule a value breaks, or an empty string when the window's box takes it as typed.
QString boxRefusal(const QString& option, const QString& text) {
    // The other eye's K is typed into the same kind of box.
    if (option.endsWith(QLatin1String("k1")) || option.endsWith(QLatin1String("k2")))
        return kBoxRefusal(text, option.endsWith(QLatin1String("k1")) ? QStringLiteral("dK1")
                                                                      : QStringLiteral("dK2"));
    if (kFiveCharacterBoxes.contains(option) && text.size() > kBoxLength)
        return QStringLiteral("the box takes at most 5 characters");
    if (kPlainNumbers.contains(option)) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return QStringLiteral("not a number");
    }
    return QString();
}

// The first formula whose name matches the trimmed text, ignoring letter case, is returned; no
// match gives nullopt.
std::optional<Formula> formulaFromOption(const QString& text) {
    for (Formula f : allFormulas())
        if (text.trimmed().compare(formulaName(f), Qt::CaseInsensitive) == 0) return f;
    return std::nullopt;
}

// Throws nothing: returns the options or the reason they are wrong.
std::optional<Options> parseOptions(const QStringList& args, UsageError& error) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        if (arg == QLatin1String("--json")) {
            o.json = true;
            continue;
        }
        if (arg == QLatin1String("--checks")) {
            o.checks = true;
            continue;
        }
        if (arg == QLatin1String("--compare")) {
            o.compare = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            error.message = QStringLiteral("unexpected argument \"%1\"").arg(arg);
            return std::nullopt;
        }
        // The name is split at the first '=', so a value may itself contain '='. "--dr=-1" works
        // as well as "--dr -1".
        QString name = arg.mid(2);
        QString value;
        bool hasValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        // The option forms of the flags, such as "--json=1", are not in this list and so are
        // refused as unknown options.
        if (!kValueOptions.contains(name)) {
            error.message = QStringLiteral("unknown option \"--%1\"").arg(name);
            return std::nullopt;
        }
        if (!hasValue) {
            // The next argument is the value whatever it looks like, so "--dr -1" works.
            if (i + 1 >= args.size()) {
                error.message = QStringLiteral("option \"--%1\" needs a value").arg(name);
                return std::nullopt;
            }
            value = args.at(++i);
        }
        o.values[name] = value;
    }
    // With --help the values are neither validated nor required, so "--help" alone succeeds.
    if (o.help) return o;
    for (const auto& [name, value] : o.values) {
        const QString rule = boxRefusal(name, value);
        if (!rule.isEmpty()) {
            error.message = QStringLiteral("--%1 \"%2\" is refused: %3").arg(name, value, rule);
            return std::nullopt;
        }
    }
    for (const QString& name : kRequired) {
        if (!o.values.count(name)) {
            error.message = QStringLiteral("option \"--%1\" is required").arg(name);
            return std::nullopt;
        }
    }
    // The formula text is not box-checked; it only has to match one of the formula names.
    if (o.values.count(QStringLiteral("formula"))) {
        const std::optional<Formula> f = formulaFromOption(o.values[QStringLiteral("formula")]);
        if (!f) {
            error.message = QStringLiteral("unknown formula \"%1\"").arg(o.values[QStringLiteral("formula")]);
            return std::nullopt;
        }
        o.formula = *f;
    }
    return o;
}

// The tool shows no dialog: an error report is collected and printed with the results.
class CollectingUi final : public UiServices {
  public:
    MsgResult messageBox(const QString& text, const QString&, MsgButtons, MsgIcon) override {
        reports << text;
        return MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    QStringList reports;
};

// Texts are kept exactly as the window's controls show them. table holds the non-empty (IOL power,
// refraction) rows of the lens grid.
struct LensView {
    QString sf, acdConst, power, caption, aConst;
    std::vector<std::pair<QString, QString>> table;
};

// Every result is a string read back from the form, not a number, so the output repeats the
// window's own rounding and number format. ac is set only when --ac-a was given, while captionAc
// is always read.
struct Results {
    QString al, k1, k2, k1Unit, k2Unit, kAvg, dr, aphakicSpectacle, aphakicContact, aAdjustment;
    QString formula, captionAc;
    LensView pc;
    std::optional<LensView> ac;
    QStringList errors;
    std::vector<Finding> checks;
    FormulaComparison compare;
};

void enter(QLineEdit* field, const QString& option, const QString& text) {
    // A field with a length limit may shorten the text. The shortened text is kept and a note goes
    // to stderr, but the calculation still goes on.
    field->setText(text);
    if (field->text() != text)
        std::fprintf(stderr,
                     "orvi-calc: note: --%s \"%s\" is longer than its field; the window keeps \"%s\"\n",
                     qPrintable(option), qPrintable(text), qPrintable(field->text()));
}

// Lens 0 (PC) reads fields 10, 11 and 12, label 8, caption 19 and grid 0. Lens 1 (AC) reads fields
// 15, 14 and 13, label 10, caption 24 and grid 1. Grid row 0 is not read, and a row whose two
// cells are both empty is left out.
LensView readLens(MainForm& form, int lens) {
    LensView v;
    const bool pc = lens == 0;
    v.aConst = form.txtFld[pc ? 10 : 15]->text();
    v.acdConst = form.txtFld[pc ? 11 : 14]->text();
    v.sf = form.txtFld[pc ? 12 : 13]->text();
    v.power = form.lbl[pc ? 8 : 10]->text();
    v.caption = form.lblName[pc ? 19 : 24]->text();
    const Grid& g = *form.fgIOL1[size_t(lens)];
    for (int r = 1; r < g.rows(); ++r) {
        const QString p = g.textMatrix(r, 0), ref = g.textMatrix(r, 1);
        if (!p.isEmpty() || !ref.isEmpty()) v.table.emplace_back(p, ref);
    }
    return v;
}

// The other eye as its options give it; nothing when none of them is there. Its axial length is
// taken with two decimals like this eye's, its K like this eye's K boxes.
std::optional<OtherEye> otherEyeFrom(const Options& o) {
    auto value = [&o](const char* name) -> std::optional<QString> {
        const auto it = o.values.find(QString::fromLatin1(name));
        if (it == o.values.end()) return std::nullopt;
        return it->second;
    };
    const auto al = value("other-al"), k1 = value("other-k1"), k2 = value("other-k2");
    if (!al && !k1 && !k2) return std::nullopt;
    OtherEye other;
    if (al) other.axialLength = roundHalfEven2(mGet_Double(*al));
    if (k1 && k2) {
        const double d1 = mGet_Double(*k1), d2 = mGet_Double(*k2);
        if (classifyK(d1).dioptres > 0 && classifyK(d2).dioptres > 0) other.meanK = averageK(d1, d2);
    }
    return other;
}

// The entries go in as the window holds them after their fields were left (the axial length
// with two decimals, the refraction rule and the derived constants applied), then the formula
// is chosen, which runs one recalculation pass.
Results calculate(const Options& o) {
    CollectingUi ui;
    // The collector is installed for the whole calculation and removed with setUi(nullptr) before
    // it goes out of scope, so the global never points at a destroyed object.
    setUi(&ui);
    MainForm form(MainForm::GridKind::Memory);
    form.bPortOpened = true;
    auto value = [&o](const char* name) {
        const auto it = o.values.find(QString::fromLatin1(name));
        return it == o.values.end() ? QString() : it->second;
    };
    const bool withAc = o.values.count(QStringLiteral("ac-a")) > 0;

    enter(form.txtFld[3], QStringLiteral("k1"), value("k1"));
    enter(form.txtFld[4], QStringLiteral("k2"), value("k2"));
    // Without --dr the box gets "0.00". applyRefractionRule runs right after, so a value outside
    // +-9.99 has been turned into 0 before any pass uses it.
    enter(form.txtFld[6], QStringLiteral("dr"),
          o.values.count(QStringLiteral("dr")) ? value("dr") : QStringLiteral("0.00"));
    applyRefractionRule(form);
    enter(form.txtFld[10], QStringLiteral("pc-a"), value("pc-a"));
    if (withAc) enter(form.txtFld[15], QStringLiteral("ac-a"), value("ac-a"));
    // The constants are derived only after both A-constants are in their boxes. This must happen
    // before --pacd is entered, because --pacd overwrites box 11.
    Calc_IOLConst(form);
    // Leaving the box runs a pass that rewrites it with two decimals; every later pass (the
    // formula choice, Calculate) works with that value, so the results shown are those of it.
    enter(form.txtALX, QStringLiteral("al"), value("al"));
    // format2 of the read value is what leaving the box would leave behind; for example, 23.456
    // becomes 23.46.
    form.txtALX->setText(format2(mGet_Double(form.txtALX->text())));
    // Hoffer Q's pACD goes into the ACD-Const box after the window derived its own there.
    if (o.values.count(QStringLiteral("pacd"))) enter(form.txtFld[11], QStringLiteral("pacd"), value("pacd"));
    // The measured ACD is a reading of the grid, whose average the window takes.
    if (o.values.count(QStringLiteral("acd")))
        form.fgBR->setTextMatrix(readings::kFirstRow, readings::kAcdCol, value("acd"));
    const bool ownHaigis = o.values.count(QStringLiteral("a0")) || o.values.count(QStringLiteral("a1")) ||
                           o.values.count(QStringLiteral("a2"));
    if (ownHaigis) {
        const HaigisConstants fromA = haigisFromA(mGet_Double(form.txtFld[10]->text()));
        auto given = [&](const char* name, double fallback) {
            return o.values.count(QString::fromLatin1(name)) ? value(name).trimmed().toDouble() : fallback;
        };
        ChosenLens& lens = chosenLens(form, 0);
        lens.hasHaigis = true;
        lens.a0 = given("a0", fromA.a0);
        lens.a1 = given("a1", fromA.a1);
        lens.a2 = given("a2", fromA.a2);
    }
    // Choosing the formula in the combo runs the recalculation pass; every result read below comes
    // from that pass.
    form.cmbFld[5]->setCurrentText(formulaName(o.formula));
    CalcAvgSD(form);

    Results r;
    // The formula name is read back from the combo, so the output shows its spelling and not the
    // one typed on the command line.
    r.formula = form.cmbFld[5]->currentText();
    r.al = form.txtALX->text();
    r.k1 = form.txtFld[3]->text();
    r.k2 = form.txtFld[4]->text();
    r.k1Unit = form.lblUnit[0]->text();
    r.k2Unit = form.lblUnit[1]->text();
    r.kAvg = form.lbl[5]->text();
    r.dr = form.txtFld[6]->text();
    // The aphakic powers are shown in the AC-IOL frame.
    r.aphakicSpectacle = form.lbl[2]->text();
    r.aphakicContact = form.lblFld[1]->text();
    r.aAdjustment = form.lbl[6]->text();
    r.pc = readLens(form, 0);
    r.captionAc = form.lblName[24]->text();
    if (withAc) r.ac = readLens(form, 1);
    r.errors = ui.reports;
    r.compare = formulaComparison(std::as_const(form));
    // The calculator is given no readings (an --acd is one) and no sound velocities: those are
    // not checked.
    CheckInputs checkInputs = checkInputsFrom(form, mGet_Double(form.txtALX->text()));
    checkInputs.readings.reset();
    checkInputs.averageVelocity.reset();
    checkInputs.otherEye = otherEyeFrom(o);
    r.checks = runChecks(checkInputs);
    setUi(nullptr);
    return r;
}

// ---- output ----

QString jsonString(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// The A-constant and the caption are not in this object; the captions are written at the top level
// as caption_pc and caption_ac.
QString jsonLens(const LensView& v) {
    QStringList rows;
    for (const auto& [p, ref] : v.table)
        rows << QStringLiteral("[%1, %2]").arg(jsonString(p), jsonString(ref));
    return QStringLiteral("{\"sf\": %1, \"acd_const\": %2, \"power\": %3, \"table\": [%4]}")
        .arg(jsonString(v.sf), jsonString(v.acdConst), jsonString(v.power), rows.join(QStringLiteral(", ")));
}

QString jsonChecks(const std::vector<Finding>& checks) {
    QStringList items;
    for (const Finding& f : checks)
        items << QStringLiteral("{\"severity\": %1, \"text\": %2, \"field\": %3}")
                     .arg(jsonString(severityName(f.severity)), jsonString(f.text), jsonString(f.field()));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// There is one object per lens in the comparison. in_use and disagrees are written as JSON
// booleans, and every other value as a string.
QString jsonCompare(const FormulaComparison& compare) {
    QStringList lenses;
    for (const FormulaComparisonLens& lens : compare) {
        QStringList rows;
        for (const FormulaComparisonLine& l : lens.lines)
            rows << QStringLiteral("{\"formula\": %1, \"in_use\": %2, \"power\": %3, \"below\": %4, "
                                   "\"ref_below\": %5, \"above\": %6, \"ref_above\": %7, \"error\": %8}")
                        .arg(jsonString(l.formula), QLatin1String(l.inUse ? "true" : "false"),
                             jsonString(l.power), jsonString(l.below), jsonString(l.refBelow),
                             jsonString(l.above), jsonString(l.refAbove), jsonString(l.error));
        lenses << QStringLiteral("{\"lens\": %1, \"spread\": %2, \"disagrees\": %3, \"rows\": [%4]}")
                      .arg(jsonString(lens.lens), jsonString(lens.spread),
                           QLatin1String(lens.disagrees ? "true" : "false"), rows.join(QStringLiteral(", ")));
    }
    return QLatin1Char('[') + lenses.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The fields are always written in this order. errors is always present, even when empty, and ac
// is null without an AC-IOL; checks and compare appear only when asked for. The entries themselves
// (al, k1, k2, dr, formula) are not part of the JSON.
QString toJson(const Results& r, bool withChecks, bool withCompare) {
    QStringList errors;
    for (const QString& e : r.errors)
        errors << jsonString(e);
    QStringList fields;
    fields << QStringLiteral("\"k1_unit\": ") + jsonString(r.k1Unit)
           << QStringLiteral("\"k2_unit\": ") + jsonString(r.k2Unit)
           << QStringLiteral("\"k_avg\": ") + jsonString(r.kAvg)
           << QStringLiteral("\"aphakic_spectacle\": ") + jsonString(r.aphakicSpectacle)
           << QStringLiteral("\"aphakic_contact\": ") + jsonString(r.aphakicContact)
           << QStringLiteral("\"a_adjustment\": ") + jsonString(r.aAdjustment)
           << QStringLiteral("\"caption_pc\": ") + jsonString(r.pc.caption)
           << QStringLiteral("\"caption_ac\": ") + jsonString(r.captionAc)
           << QStringLiteral("\"pc\": ") + jsonLens(r.pc)
           << QStringLiteral("\"ac\": ") + (r.ac ? jsonLens(*r.ac) : QStringLiteral("null"))
           << QStringLiteral("\"errors\": [") + errors.join(QStringLiteral(", ")) + QLatin1Char(']');
    if (withChecks) fields << QStringLiteral("\"checks\": ") + jsonChecks(r.checks);
    if (withCompare) fields << QStringLiteral("\"compare\": ") + jsonCompare(r.compare);
    return QLatin1Char('{') + fields.join(QStringLiteral(", ")) + QStringLiteral("}\n");
}

// The caption is padded to 20 characters. The unit is added only when both the unit and the value
// are non-empty, so an empty result shows no unit on its own.
QString line(const QString& caption, const QString& value, const QString& unit = QString()) {
    QString s = caption.leftJustified(20) + QStringLiteral(": ") + value;
    if (!unit.isEmpty() && !value.isEmpty()) s += QLatin1Char(' ') + unit;
    return s + QLatin1Char('\n');
}

// An empty constant is shown as "-". A positive width in arg pads on the left, so the table's
// numbers are right-aligned in 9 columns.
QString lensSummary(const char* frame, const LensView& v) {
    QString s = QStringLiteral("\n%1  A-Const %2  ACD-Const %3  SF %4\n")
                    .arg(QString::fromLatin1(frame), v.aConst.isEmpty() ? QStringLiteral("-") : v.aConst,
                         v.acdConst.isEmpty() ? QStringLiteral("-") : v.acdConst,
                         v.sf.isEmpty() ? QStringLiteral("-") : v.sf);
    s += QStringLiteral("  ") + v.caption + QLatin1Char(' ') + v.power + QStringLiteral(" D\n");
    if (v.table.empty()) return s + QStringLiteral("  (no table)\n");
    s += QStringLiteral("  %1  %2\n").arg(QStringLiteral("IOL (D)"), 9).arg(QStringLiteral("REF (D)"), 9);
    for (size_t i = 0; i < v.table.size(); ++i) {
        s += QStringLiteral("  %1  %2").arg(v.table[i].first, 9).arg(v.table[i].second, 9);
        if (i == 4) // the centre power, highlighted in the window
            s += QStringLiteral("  <");
        s += QLatin1Char('\n');
    }
    return s;
}

// Each name carries a two-character prefix, so its width of 29 lines up with the header's "  "
// plus 27. A line with an error shows the error in place of the numbers.
QString compareSummary(const FormulaComparison& compare) {
    if (compare.empty()) return QStringLiteral("\nCompare: no IOL power was worked out\n");
    QString s;
    for (const FormulaComparisonLens& lens : compare) {
        s += QStringLiteral("\n%1  every formula for the desired refraction\n").arg(lens.lens);
        s += QStringLiteral("  %1 %2  %3 %4  %5 %6\n")
                 .arg(QStringLiteral("Formula"), -27)
                 .arg(QStringLiteral("IOL (D)"), 8)
                 .arg(QStringLiteral("below"), 7)
                 .arg(QStringLiteral("REF (D)"), 8)
                 .arg(QStringLiteral("above"), 7)
                 .arg(QStringLiteral("REF (D)"), 8);
        for (const FormulaComparisonLine& l : lens.lines) {
            const QString name = (l.inUse ? QStringLiteral("* ") : QStringLiteral("  ")) + l.formula;
            if (!l.error.isEmpty()) {
                s += QStringLiteral("%1 %2\n").arg(name, -29).arg(l.error);
                continue;
            }
            s += QStringLiteral("%1 %2  %3 %4  %5 %6\n")
                     .arg(name, -29)
                     .arg(l.power, 8)
                     .arg(l.below, 7)
                     .arg(l.refBelow, 8)
                     .arg(l.above, 7)
                     .arg(l.refAbove, 8);
        }
        s += lens.spread.isEmpty()
                 ? QStringLiteral("  Spread: fewer than two formulas give a power\n")
                 : QStringLiteral("  Spread: %1 D%2\n")
                       .arg(lens.spread, lens.disagrees ? QStringLiteral(" (formulas disagree)") : QString());
    }
    return s + QStringLiteral("  (* the formula in use)\n");
}

// The check line is always printed, even without findings. In each error report, a "\r\n" becomes
// a newline plus two spaces, so the report's continuation lines are indented under it.
QString toSummary(const Results& r, bool withCompare) {
    QString s;
    s += line(QStringLiteral("Formula"), r.formula);
    s += line(QStringLiteral("Axial length"), r.al, QStringLiteral("mm"));
    s += line(QStringLiteral("K1"), r.k1, r.k1Unit);
    s += line(QStringLiteral("K2"), r.k2, r.k2Unit);
    s += line(QStringLiteral("K average"), r.kAvg, QStringLiteral("D"));
    s += line(QStringLiteral("Desired refraction"), r.dr, QStringLiteral("D"));
    s += line(QStringLiteral("Aphakic spectacle"), r.aphakicSpectacle, QStringLiteral("D"));
    s += line(QStringLiteral("Aphakic contact lens"), r.aphakicContact, QStringLiteral("D"));
    s += line(QStringLiteral("A-const adjustment"), r.aAdjustment);
    s += lensSummary("PC-IOL", r.pc);
    if (r.ac) s += lensSummary("AC-IOL", *r.ac);
    if (withCompare) s += compareSummary(r.compare);
    const QString checks =
        r.checks.empty() ? QStringLiteral("Check: nothing outside the usual ranges") : checksLine(r.checks);
    s += QLatin1Char('\n') + checks + QLatin1Char('\n');
    for (const QString& e : r.errors) {
        QString text = e;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n  "));
        s += QStringLiteral("\nError report: ") + text + QLatin1Char('\n');
    }
    return s;
}

// The text is written as raw UTF-8 bytes, whatever the console's locale.
void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

// Qt's own notices (runtime folder, fonts of the headless platform) are no concern of the user.
void quietQtNotices(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        print(stderr, QStringLiteral("orvi-calc: %1\n").arg(message));
}

int main(int argc, char** argv) {
    // Arguments are taken before Qt sees them, so no option of ours is read as one of Qt's.
    QStringList args;
    // A copy of the arguments is parsed. Qt itself later gets only the program name (qtArgv), so
    // it reads none of the user's options.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    UsageError usage;
    const std::optional<Options> options = parseOptions(args, usage);
    if (!options) {
        print(stderr, QStringLiteral("orvi-calc: %1\nTry \"orvi-calc --help\".\n").arg(usage.message));
        return kExitUsage;
    }
    // Help and usage errors are handled before any QApplication exists.
    if (options->help) {
        print(stdout, QString::fromLatin1(kHelp));
        return kExitOk;
    }

    // The offscreen platform needs no display; a platform the user set in QT_QPA_PLATFORM is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The handler is installed before the QApplication is built, so the notices Qt prints while
    // starting up are filtered too.
    qInstallMessageHandler(quietQtNotices);
    // qtArgc and qtArgv stay alive in main for as long as app, because QApplication keeps a
    // reference to them.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    const Results results = calculate(*options);
    print(stdout, options->json ? toJson(results, options->checks, options->compare)
                                : toSummary(results, options->compare));
    // A calculation that raised an error report still ran to its end, as the window's pass
    // does; the report is part of the output, so the status only tells a bad command line.
    return kExitOk;
}
