/*
 * Builds the downloads window and its rows. DownloadsPanel::of finds the panel that is a direct
 * child of a top-level window by its object name, or makes one; add puts a new DownloadRow at the
 * top and brings the panel up. A row starts with a busy bar and a cancel button and takes progress
 * and state text while it runs. It ends through saved or ended, which drop the cancel action and
 * show either the open buttons or the reason.
 */
#include "shell/downloadspanel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace corvana {

QString byteCount(qint64 bytes) {
    return QStringLiteral("%1 Bytes").arg(bytes);
}

DownloadRow::DownloadRow(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DownloadRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* title = new QLabel(name, this);
    title->setObjectName(QStringLiteral("name"));
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("state"));
    state_->setTextFormat(Qt::PlainText);
    state_->setWordWrap(true);
    layout->addWidget(state_);
    auto* line = new QHBoxLayout();
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress"));
    bar_->setRange(0, 0); // size unknown until the engine says
    line->addWidget(bar_, 1);
    auto button = [&](const char* object, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(object));
        line->addWidget(b);
        return b;
    };
    cancel_ = button("cancel", "Abbrechen / Cancel");
    open_ = button("open", "Oeffnen / Open");
    folder_ = button("folder", "Im Ordner zeigen / Show in folder");
    open_->hide();
    folder_->hide();
    layout->addLayout(line);
    // The click runs the callback the download set; after finish the callback is empty and the
    // click does nothing.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_)
            onCancel_();
    });
    connect(open_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(path_)); });
    connect(folder_, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path_).absolutePath()));
    });
}

void DownloadRow::onCancel(std::function<void()> cancel) {
    onCancel_ = std::move(cancel);
}

void DownloadRow::progress(qint64 received, qint64 total) {
    // With no known total the bar stays busy. 1500000 of 3000000 bytes gives 1500000000 / 3000000
    // = 500, half the bar; the product is taken in qint64.
    if (total > 0) {
        // Per mille, so that sizes beyond an int's range still fit the bar.
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(received * 1000 / total));
    }
}

void DownloadRow::state(const QString& text) {
    state_->setText(text);
}

QString DownloadRow::stateText() const {
    return state_->text();
}

void DownloadRow::saved(const QString& path) {
    path_ = path;
    finish();
    // Filled to the end even when no total ever came and the bar was still busy.
    bar_->setRange(0, 1000);
    bar_->setValue(1000);
    state(QStringLiteral("Gespeichert / Saved: %1").arg(path));
    open_->show();
    folder_->show();
}

void DownloadRow::ended(const QString& text) {
    finish();
    bar_->hide();
    state(text);
}

void DownloadRow::finish() {
    // The callback is dropped so the row no longer calls into the download once it has ended.
    onCancel_ = nullptr;
    cancel_->hide();
}

DownloadsPanel::DownloadsPanel(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("DownloadsPanel"));
    setWindowTitle(QStringLiteral("Downloads"));
    setModal(false);
    // Showing the panel for a new download leaves the focus in the browser.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(460, 240);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    rows_ = new QVBoxLayout(list);
    // The stretch comes first and rows are inserted before it, so rows pack at the top, newest
    // first.
    rows_->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

DownloadsPanel* DownloadsPanel::of(QWidget* window) {
    QWidget* top = window ? window->window() : nullptr;
    if (top)
        if (auto* panel = top->findChild<DownloadsPanel*>(QStringLiteral("DownloadsPanel"),
                                                          Qt::FindDirectChildrenOnly))
            return panel;
    // Without a window each call makes a new panel with no parent, which later calls do not find
    // again.
    return new DownloadsPanel(top);
}

DownloadRow* DownloadsPanel::add(const QString& name) {
    auto* row = new DownloadRow(name, rows_->parentWidget());
    rows_->insertWidget(0, row);
    show();
    raise();
    return row;
}

} // namespace corvana
