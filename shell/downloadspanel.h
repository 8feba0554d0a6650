#pragma once
// The downloads list of a browser window: one row for each download of this run, with its
// progress and how it ended, and for a saved file "open" and "show in folder". It never stops
// the user: a window beside the browser that comes up when a download starts, as browsers
// have one.
//
//   DownloadRow* row = DownloadsPanel::of(window)->add(QStringLiteral("price.zip"));
//   row->progress(received, total);
//   row->saved(path); // or row->ended(text)
//
// Named for the tests: the panel "DownloadsPanel", each row "DownloadRow" with "name",
// "state", "progress" and the buttons "cancel", "open" and "folder".

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace corvana {

class DownloadRow final : public QWidget {
    Q_OBJECT
public:
    explicit DownloadRow(const QString& name, QWidget* parent);

    // What "cancel" does while the download runs.
    void onCancel(std::function<void()> cancel);
    void progress(qint64 received, qint64 total);
    // A line under the name: where it goes, how far, what happened on the way.
    void state(const QString& text);
    // Saved under `path`: "open" and "show in folder" appear.
    void saved(const QString& path);
    // Ended without a file: `text` says why.
    void ended(const QString& text);

    QString stateText() const;

private:
    void finish();

    QLabel* state_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QPushButton* open_;
    QPushButton* folder_;
    QString path_;
    std::function<void()> onCancel_;
};

class DownloadsPanel final : public QDialog {
    Q_OBJECT
public:
    // The panel of `window`'s top-level window, made on first use.
    static DownloadsPanel* of(QWidget* window);

    // A new row at the top; the panel comes up (without taking the focus from the page).
    DownloadRow* add(const QString& name);

private:
    explicit DownloadsPanel(QWidget* parent);
    QVBoxLayout* rows_;
};

// Bytes for the user: "2097212 Bytes" in both languages' lines, exact, as support needs.
QString byteCount(qint64 bytes);

} // namespace corvana
