// The wizard's two network steps, behind ButtonFTP and the finished page's arrow: their logic is
// in wizard/logic/orderroad.h, this window shows what they report.
#include "widgets/messages.h"
#include "wizard/CorvanaBrowserPellquin.h"
#include "wizard/logic/order.h"
#include "wizard/logic/orderroad.h"

// The download's effects on this window: the run log watches the client, the messages and the
// listing are shown, and the downloaded file is loaded and programmed.
class TForm1::DownloadView : public corvana::DownloadDisplay {
public:
    explicit DownloadView(TForm1& form) : form_(form) {}

    void Connecting(corvana::net::FtpClient& client) override {
        if (form_.FtpLines)
            form_.FtpLines->Watch(client);
    }
    void Message(corvana::Outcome message) override {
        const std::string text = corvana::MessageText(message);
        form_.RecordShown(text);
        corvana::ui::MessageBox(text);
    }
    void Listed(const corvana::StringList& listing) override {
        form_.ListBox1.Clear();
        for (const auto& line : listing.lines())
            form_.ListBox1.Add(line);
    }
    corvana::Ending Downloaded(const std::string&) override {
        if (!form_.LadenHexFile())
            return {corvana::Outcome::Downloaded, {}}; // the loader told the user
        if (form_.OpenFernbedienung() == 1)
            form_.SendenHEXFile();
        return {form_.Run.result().outcome, form_.Run.result().detail};
    }
    void CloseConn() override { form_.CloseConn(); }

private:
    TForm1& form_;
};

void TForm1::ButtonFTPClick() {
    using namespace corvana;
    DownloadView view(*this);
    const Ending ended = DownloadCodeFile(eArtNR, view);
    if (ended.outcome == Outcome::FileNotFound) {
        // Its message was shown during the download (DownloadView::Message).
        RecordResult(OutcomeWord(ended.outcome));
        close();
    } else if (IsError(ended.outcome)) {
        ShowError(ended.detail);
    }
}

void TForm1::AdvPictureFertigClick() {
    using namespace corvana;
    if (HttpLines)
        HttpLines->Watch(HttpClient1);
    const Ending ended =
        SendCompletionReport(HttpClient1, PortalSessionId(openedFor_),
                             RemoteDesignation(openedFor_), [this](const std::string& error) {
                                 if (HttpLines)
                                     HttpLines->Failed(error);
                             });
    if (ended.outcome != Outcome::Reported) {
        if (Record)
            Record->Report("failed: " + ui::errorDisplayText(ended.detail));
        ui::showErrorText(ended.detail);
        return;
    }
    EnterClosingPageSuccess();
    if (Record) {
        Record->Report("sent: closing page");
        EndRecord();
    }
}
