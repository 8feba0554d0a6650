/*
 * Holds the browser factory that tests can install, and converts address text between QString and
 * the local 8-bit code page.
 */
#include "shell/browser.h"

namespace corvana {
namespace {

BrowserFactory& factory() {
    static BrowserFactory f;
    return f;
}

} // namespace

void setBrowserFactory(BrowserFactory f) {
    factory() = std::move(f);
}

std::unique_ptr<TWebBrowser> createBrowser() {
    // An empty factory, the default, falls back to the platform's browser.
    if (factory())
        return factory()();
    return createPlatformBrowser();
}

std::string narrowText(const QString& wide) {
    return wide.toLocal8Bit().toStdString();
}

QString wideText(const std::string& narrow) {
    return QString::fromLocal8Bit(narrow.data(), static_cast<qsizetype>(narrow.size()));
}

} // namespace corvana
