#pragma once
// What the report viewer needs of a document view: load a file and tell its path, browse or edit,
// save to a path, refresh from disk, and print or preview with a prompt. The viewer holds two of
// them on top of each other: a read-only one that shows and prints, an editable one that saves.
#include <QImage>
#include <QString>

class QWidget;
class QTextEdit;
class QTextDocument;

namespace orvi {

class DocumentView {
  public:
    virtual ~DocumentView() = default;
    [[nodiscard]] virtual QWidget* widget() = 0;

    // Loads the document at path; false with the reason when it cannot be read.
    [[nodiscard]] virtual bool loadDocument(const QString& path, QString* error) = 0;
    // The path of the document last loaded (empty before any).
    [[nodiscard]] virtual QString currentDocumentPath() const = 0;
    // Browsing (read-only) or editing.
    virtual void setBrowseMode(bool browse) = 0;
    [[nodiscard]] virtual bool browseMode() const = 0;
    // Reloads the current document from its file.
    virtual void refresh() = 0;

    // The document as HTML, as it would be saved: the text as it was loaded while nothing has been
    // edited, else the edited document with every size and style it shows.
    [[nodiscard]] virtual QString documentHtml() const = 0;
    // True once the document was changed by editing.
    [[nodiscard]] virtual bool isEdited() const = 0;
    // An image the document shows, by the address its markup gives it; null when it shows none.
    [[nodiscard]] virtual QImage documentImage(const QString& src) const = 0;
    // Writes documentHtml() to path (temporary file renamed into place).
    [[nodiscard]] virtual bool saveDocument(const QString& path, QString* error) = 0;

    // Print and preview with the user's prompt, through the UI services. False when the user
    // cancelled or nothing was printed.
    virtual bool printWithPrompt(const QString& jobName) = 0;
    virtual bool printPreviewWithPrompt(const QString& jobName) = 0;
};

// A view on Qt's rich text: a QTextBrowser (browse only) or a QTextEdit (browse or edit). Our own
// template is written for Qt's subset of HTML, so both render it as a browser does.
class TextDocumentView final : public DocumentView {
  public:
    enum class Kind { Browser, Editor };
    TextDocumentView(Kind kind, const QString& objectName, QWidget* parent);

    QWidget* widget() override;
    bool loadDocument(const QString& path, QString* error) override;
    QString currentDocumentPath() const override { return m_path; }
    void setBrowseMode(bool browse) override;
    bool browseMode() const override;
    void refresh() override;
    QString documentHtml() const override;
    bool isEdited() const override;
    QImage documentImage(const QString& src) const override;
    bool saveDocument(const QString& path, QString* error) override;
    bool printWithPrompt(const QString& jobName) override;
    bool printPreviewWithPrompt(const QString& jobName) override;

    [[nodiscard]] QTextEdit* textEdit() const { return m_edit; }

  private:
    Kind m_kind;
    QTextEdit* m_edit = nullptr;
    QString m_path;
    QString m_loaded; // the document's text as read from its file
};

// The document as HTML in which every run of text carries the point size it is shown at. Qt's own
// export writes the sizes of <font size> as relative names, or drops them (size 1), so a browser
// would show them otherwise than the viewer did.
[[nodiscard]] QString htmlWithShownSizes(const QTextDocument& document);

} // namespace orvi
