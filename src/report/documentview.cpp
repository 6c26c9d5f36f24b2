/*
 * Shows an HTML report file in a QTextBrowser or a QTextEdit, read-only to begin with.
 * loadDocument reads the file, keeps its decoded text and path, and shows it. The browser reloads
 * from the file's address, while the editor is given the decoded HTML. documentHtml hands back the
 * loaded text unchanged unless the user edited it. An edited document is serialised with its shown
 * font sizes and the examination of the loaded text. Saving and printing go through
 * writeReportFile and the ui() services.
 */
#include "report/documentview.h"

#include "common/uiservices.h"
#include "report/reportfiles.h"

#include <QFile>
#include <QPagedPaintDevice>
#include <QPixmap>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <vector>

namespace orvi {

// The widget is created with the given parent as its Qt parent; widget() hands it out.
TextDocumentView::TextDocumentView(Kind kind, const QString& objectName, QWidget* parent) : m_kind(kind) {
    if (kind == Kind::Browser) {
        auto* browser = new QTextBrowser(parent);
        // The report is a page to read and print, not a place to follow links from.
        browser->setOpenLinks(false);
        browser->setOpenExternalLinks(false);
        m_edit = browser;
    } else {
        m_edit = new QTextEdit(parent);
        m_edit->setAcceptRichText(true);
    }
    m_edit->setObjectName(objectName);
    m_edit->setReadOnly(true);
}

QWidget* TextDocumentView::widget() {
    return m_edit;
}

// On a read failure nothing changes and error, if given, is filled in. On success the path and the
// decoded text are kept before the view is loaded, so refresh and documentHtml work from this
// file.
bool TextDocumentView::loadDocument(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The document %1 could not be read: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    m_path = path;
    // Picks the encoding from a byte-order mark or an HTML charset declaration; when none is found
    // the bytes are taken as UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    const QString html = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
    m_loaded = html;
    const QUrl url = QUrl::fromLocalFile(path);
    if (auto* browser = qobject_cast<QTextBrowser*>(m_edit)) {
        // The same address holds a new report after every generation: always read the file
        // again, and forget the pictures of the previous one.
        browser->document()->clear();
        if (browser->source() == url)
            browser->reload();
        else
            browser->setSource(url, QTextDocument::HtmlResource);
        return true;
    }
    QTextDocument* doc = m_edit->document();
    // Addresses in the document (the chart) are relative to the document's own file.
    doc->clear();
    // Set before setHtml so the chart's relative address resolves while the HTML is loaded, and
    // set again after it so the document keeps them once setHtml is done.
    doc->setMetaInformation(QTextDocument::DocumentUrl, url.toString());
    doc->setBaseUrl(url);
    m_edit->setHtml(html);
    doc->setMetaInformation(QTextDocument::DocumentUrl, url.toString());
    doc->setBaseUrl(url);
    return true;
}

// Only the editor switches; the browser stays read-only, so browseMode() is always true for it.
void TextDocumentView::setBrowseMode(bool browse) {
    if (m_kind == Kind::Browser) return; // a browser never edits
    m_edit->setReadOnly(browse);
    m_edit->setTextInteractionFlags(browse ? Qt::TextBrowserInteraction : Qt::TextEditorInteraction);
}

bool TextDocumentView::browseMode() const {
    return m_edit->isReadOnly();
}

// The browser reloads its source and the editor reads the kept path again; a read error is
// dropped, and before the first load nothing happens.
void TextDocumentView::refresh() {
    if (auto* browser = qobject_cast<QTextBrowser*>(m_edit)) {
        browser->reload();
        return;
    }
    if (!m_path.isEmpty()) {
        QString ignored;
        (void)loadDocument(m_path, &ignored);
    }
}

// An unedited document returns the text as it was loaded, not the editor's reserialised version of
// it.
QString TextDocumentView::documentHtml() const {
    if (!isEdited()) return m_loaded;
    // The editor drops the head's lines it does not know; the examination the report belongs to
    // stays with it.
    return withExamination(htmlWithShownSizes(*m_edit->document()), examinationOf(m_loaded));
}

bool TextDocumentView::isEdited() const {
    return m_edit->document()->isModified();
}

// Writes a relatively sized run, such as one drawn at 12 points because of a size adjustment, as a
// fixed 12pt run with no adjustment, so the HTML no longer depends on the default font of whatever
// reads it. Runs are collected from the original and applied to a clone; formats do not change
// text length, so the positions stay valid and the shown document is left unmodified.
QString htmlWithShownSizes(const QTextDocument& document) {
    struct Run {
        int position, length;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().hasProperty(QTextFormat::FontSizeAdjustment)) continue;
            // The format as the document resolved it against its default font: the size drawn.
            const qreal shown = f.charFormat().font().pointSizeF();
            // Sizes given in pixels, or not resolved, give no point size; such runs keep their
            // adjustment.
            if (shown <= 0) continue;
            QTextCharFormat sized = f.charFormat();
            sized.clearProperty(QTextFormat::FontSizeAdjustment);
            sized.setFontPointSize(shown);
            runs.push_back({f.position(), f.length(), sized});
        }
    std::unique_ptr<QTextDocument> copy(document.clone());
    QTextCursor cursor(copy.get());
    for (const Run& r : runs) {
        cursor.setPosition(r.position);
        cursor.setPosition(r.position + r.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(r.format);
    }
    return copy->toHtml();
}

// Looks the image up among the document's resources, which hold it as a QImage, a QPixmap or raw
// file bytes; anything else gives a null image.
QImage TextDocumentView::documentImage(const QString& src) const {
    const QVariant v = m_edit->document()->resource(QTextDocument::ImageResource, QUrl(src));
    if (v.canConvert<QImage>() && v.typeId() == QMetaType::QImage) return v.value<QImage>();
    if (v.typeId() == QMetaType::QPixmap) return v.value<QPixmap>().toImage();
    if (v.typeId() == QMetaType::QByteArray) return QImage::fromData(v.toByteArray());
    return {};
}

// Saves the editor's version only when it was edited; the text is always written as UTF-8,
// whatever encoding the loaded file had.
bool TextDocumentView::saveDocument(const QString& path, QString* error) {
    return writeReportFile(path, documentHtml().toUtf8(), error);
}

bool TextDocumentView::printWithPrompt(const QString& jobName) {
    const QTextDocument* doc = m_edit->document();
    // Prints the document as the view holds it now, edits included.
    return ui().printWithPrompt(jobName, [doc](QPagedPaintDevice& device) { doc->print(&device); });
}

bool TextDocumentView::printPreviewWithPrompt(const QString& jobName) {
    const QTextDocument* doc = m_edit->document();
    return ui().printPreviewWithPrompt(jobName, [doc](QPagedPaintDevice& device) { doc->print(&device); });
}

} // namespace orvi
