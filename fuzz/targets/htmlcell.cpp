// The HTML report page from a two-dimensional array of any values, with any headings, totals,
// picked-out rows and group column. The input is three bytes (flags, columns, rows) and then
// pieces parted by zero bytes: headings, totalled headings, picked rows (two lists), group
// heading, titles and footer, and then one piece per cell whose first byte says its type.
// Text cells are wrapped in two private-use marks, which the page writes as character
// references, so each cell's copy can be found and checked. Checked:
//   - nothing crashes; a failed report writes no page and tells the user;
//   - a page that is written is UTF-8, opens and closes as many rows as it has ("<tr" and
//     "</tr>"), ends its table and document;
//   - a text cell shows only escaped: no < > " and every & starts an entity; the one piece of
//     markup a cell may bring is the "<Br>" its CR LF becomes.
// Nothing is opened: the UI services start no program and the window system has no windows.
// The look-up of the browser reads the desktop's application files; its answer holds for the whole
// run, so each key is read once and answered from memory after.
// fuzz-links: orvi_htmlreport
// fuzz-max-len: 2048
#include "common/uiservices.h"
#include "fuzzcheck.h"
#include "htmlreport/htmlreport.h"
#include "memoryfolder.h"
#include "platform/registry.h"
#include "platform/windowsystem.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

class SilentUi final : public orvi::UiServices {
  public:
    orvi::MsgResult messageBox(const QString&, const QString&, orvi::MsgButtons, orvi::MsgIcon) override {
        ++messages;
        return orvi::MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    bool startProgram(const QString&, const QStringList&) override {
        ++starts;
        return false; // a report "opened" here would start a browser
    }
    QDateTime now() override { return QDateTime(QDate(2024, 5, 6), QTime(7, 8)); }
    int messages = 0;
    int starts = 0;
};

class NoWindows final : public orvi::WindowSystem {
  public:
    orvi::WindowId findTopLevelWindow(const QString&) override { return 0; }
    bool requestClose(orvi::WindowId) override { return false; }
    void awaitClose(orvi::WindowId, int) override {}
    bool isWindow(orvi::WindowId) override { return false; }
};

class RememberedRegistry final : public orvi::Registry {
  public:
    [[nodiscard]] std::unique_ptr<orvi::RegistryKey> openKey(orvi::RegistryRoot root,
                                                             const QString& path) const override {
        const auto id = std::make_pair(int(root), path.toLower());
        auto it = m_keys.find(id);
        if (it == m_keys.end()) it = m_keys.emplace(id, read(root, path)).first;
        if (!it->second) return nullptr;
        return std::make_unique<orvi::ValueListKey>(*it->second);
    }

  private:
    std::optional<std::vector<orvi::RegistryValue>> read(orvi::RegistryRoot root, const QString& path) const {
        const std::unique_ptr<orvi::RegistryKey> key = m_platform->openKey(root, path);
        if (!key) return std::nullopt;
        std::vector<orvi::RegistryValue> values;
        for (int i = 0; const auto v = key->enumValue(i); ++i)
            values.push_back(*v);
        return values;
    }

    std::unique_ptr<orvi::Registry> m_platform = orvi::createPlatformRegistry();
    mutable std::map<std::pair<int, QString>, std::optional<std::vector<orvi::RegistryValue>>> m_keys;
};

struct World {
    SilentUi ui;
    NoWindows windows;
    RememberedRegistry registry;
    QTemporaryDir dir{fuzz::memoryFolderTemplate()};
    World() {
        orvi::setUi(&ui);
        orvi::setWindowSystem(&windows);
        orvi::setRegistry(&registry);
        FUZZ_CHECK(dir.isValid());
    }
};

World& world() {
    static World w;
    return w;
}

const QString kOpen = QStringLiteral("&#57344;");  // U+E000
const QString kClose = QStringLiteral("&#57345;"); // U+E001

bool isEscaped(QString s) {
    s.remove(QStringLiteral("<Br>"));
    static const QRegularExpression entity(QStringLiteral("^&(amp|lt|gt|quot|#[0-9]+);"));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"')) return false;
        if (c == QLatin1Char('&') && !entity.match(QStringView(s).mid(i)).hasMatch()) return false;
    }
    return true;
}

QVariant cell(const QByteArray& piece) {
    const char type = piece.isEmpty() ? 0 : piece.at(0);
    const QString text = QString::fromUtf8(piece.mid(1)).remove(QChar(0xE000)).remove(QChar(0xE001));
    switch (quint8(type) % 8) {
    case 1:
        return QVariant();
    case 2:
        return QVariant(text.toInt());
    case 3:
        return QVariant(text.toDouble());
    case 4:
        return QVariant(QDate::fromString(text, Qt::ISODate));
    case 5:
        return QVariant(QDateTime::fromString(text, Qt::ISODate));
    case 6:
        return QVariant(text); // unmarked, so it may be read as a date or a number
    default:
        return QVariant(QChar(0xE000) + text + QChar(0xE001));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const int columns = 1 + in.byte() % 5;
    const int rows = in.byte() % 16;
    const QList<QByteArray> pieces =
        QByteArray(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left())).split('\0');
    auto text = [&](int i) {
        return QString::fromUtf8(pieces.value(i)).remove(QChar(0xE000)).remove(QChar(0xE001));
    };

    orvi::ReportArray array(columns);
    int next = 6;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            array[c].append(cell(pieces.value(next++)));

    orvi::HTMLReport report;
    report.ReportPath(w.dir.path());
    report.ReportFileName(QStringLiteral("fuzz.html"));
    report.ColumnHeadings(text(0));
    if (flags & 0x08) report.ColumnWidth(QStringLiteral("10%,20%,30%,20%,20%"));
    if (flags & 0x10) report.ColumnAlignment(QStringLiteral("left,Right,center,RIGHT,left"));
    if (flags & 0x20) report.TableTextColor(QStringLiteral("#000080"));
    report.UnderLineRequired(flags & 0x40);
    const QStringList titles = text(5).split(QLatin1Char('\n'));
    report.PageTitle(titles.value(0));
    report.ReportTitle(titles.value(1));
    report.ReportSubTitle(titles.value(2));
    report.FooterString(titles.value(3));

    const QString file = report.reportFile();
    QFile::remove(file);
    w.ui.messages = 0;
    w.ui.starts = 0;
    const bool totals = flags & 0x04;
    const orvi::ReportSource source(array);
    bool opened = false;
    switch (flags % 4) {
    case 0:
    case 3:
        opened = report.GenerateHTMLReport(source, totals, text(1), flags & 0x80, text(2));
        break;
    case 1:
        opened = report.GenerateHTMLReportTest(source, totals, text(1), flags & 0x80, text(2), text(3));
        break;
    default:
        opened = report.GenerateHTMLReportGrp(source, totals, text(1), text(4), flags & 0x80);
        break;
    }
    FUZZ_CHECK(!opened);            // nothing can start a program here
    FUZZ_CHECK(w.ui.messages >= 1); // the report tells why it opened nothing
    FUZZ_CHECK(w.ui.starts <= 1);
    if (!QFile::exists(file)) {
        FUZZ_CHECK(w.ui.starts == 0);
        return 0;
    }

    QFile f(file);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString page = QString::fromUtf8(bytes);
    FUZZ_CHECK(page.toUtf8() == bytes);
    FUZZ_CHECK(page.count(QStringLiteral("<tr"), Qt::CaseInsensitive) ==
               page.count(QStringLiteral("</tr>"), Qt::CaseInsensitive));
    FUZZ_CHECK(page.count(QStringLiteral("<table")) == 1 && page.count(QStringLiteral("</table>")) == 1);
    FUZZ_CHECK(page.endsWith(QStringLiteral("</body></html>\r\n")));
    FUZZ_CHECK(page.count(kOpen) == page.count(kClose));
    qsizetype from = 0;
    while ((from = page.indexOf(kOpen, from)) >= 0) {
        const qsizetype to = page.indexOf(kClose, from);
        FUZZ_CHECK(to > from);
        const QString shown = page.mid(from + kOpen.size(), to - from - kOpen.size());
        FUZZ_CHECK(!shown.contains(kOpen));
        FUZZ_CHECK(isEscaped(shown));
        from = to;
    }
    return 0;
}
