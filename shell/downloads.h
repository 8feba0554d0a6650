#pragma once
// Downloads of the portal browser: a file the portal offers (an attachment, or a type the
// engine does not show) is saved where the user says, with progress and a way to cancel.
//
//   new DownloadController(page, view); // a child of the page; handles that page's downloads
//
// The server's name is made safe (util/downloadname.h) and proposed in the user's download
// folder; an existing file is replaced only when the user says so. The engine writes into a
// hidden part file beside the target, which becomes the target only once complete, so a
// download that fails or is cancelled leaves nothing under the chosen name.

#include <QHash>
#include <QObject>
#include <QPointer>

class QWebEnginePage;
class QWebEngineDownloadRequest;
class QWidget;

namespace corvana {

class DownloadController final : public QObject {
    Q_OBJECT
public:
    // `window`: where the dialogs belong (its top-level window is their parent).
    DownloadController(QWebEnginePage* page, QWidget* window);

    // The folder proposed for a download: the user's download folder, made when missing;
    // the home folder when it cannot be made.
    static QString downloadFolder();

private:
    void requested(QWebEngineDownloadRequest* request);
    QWidget* dialogParent() const;

    QWebEnginePage* page_;
    QPointer<QWidget> window_;
    QHash<quint32, QPointer<QObject>> running_; // by the engine's download id
};

} // namespace corvana
