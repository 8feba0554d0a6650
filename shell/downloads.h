#pragma once
// Downloads of the portal browser: a file the portal offers (an attachment, or a type the
// engine does not show) is saved where the user says; the downloads panel (downloadspanel.h)
// shows its progress, lets it be cancelled and says how it ended, without a box to confirm.
//
//   new DownloadController(page, view); // a child of the page; handles that page's downloads
//
// The server's name is made safe (util/downloadname.h) and proposed in the user's download
// folder; an existing file is replaced only when the user says so. The engine writes into a
// hidden part file beside the target, which becomes the target only once complete, so a
// download that fails or is cancelled leaves nothing under the chosen name. A connection that
// breaks off is continued where the server allows it (the engine asks with Range), never
// silently started again from the beginning.

#include <QHash>
#include <QObject>
#include <QPointer>

class QWebEnginePage;
class QWebEngineDownloadRequest;
class QUrl;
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

    // The next download of `url` in `page` is not the user's: another part of the tool takes
    // it (the printer fetches a shown PDF this way), and the controller leaves it alone.
    static void leaveNext(QWebEnginePage* page, const QUrl& url);

private:
    void requested(QWebEngineDownloadRequest* request);
    QWidget* dialogParent() const;

    QWebEnginePage* page_;
    QPointer<QWidget> window_;
    QHash<quint32, QPointer<QObject>> running_; // by the engine's download id
};

} // namespace corvana
