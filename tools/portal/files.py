"""The portal's files section (/Dateien/): what a dealer's customers fetch from the portal
besides their orders, and the pages that ask the browser for more than showing a page.

    /Dateien/                 index with a link to each of the following
    /Dateien/price.zip        a zip as an attachment
    /Dateien/hostile?n=N      the same zip under a hostile name (N = 0.. of HOSTILE_NAMES)
    /Dateien/slow.zip         a large zip sent slowly (time to cancel)
    /Dateien/broken.zip       a zip whose connection ends half-way
    /Dateien/lang.zip         price.zip under a server name of 255 bytes (LONG_NAME)
    /Dateien/abbruch.zip      the large zip, broken off half-way every time; no validators, no
                              ranges (?range=1: ETag and Accept-Ranges, broken off only in the
                              first answer, a Range request answered with 206); the Range
                              header each request carried is recorded after its line
    /Dateien/weiter.html      a page that calls window.print() and at once goes on to
                              /Dateien/liste.html
    /Dateien/fenster.html     new windows: a form posted to target=_blank (/Dateien/bestellung
                              records the body after its line), a button that opens an empty
                              window and writes into it, and a pop-up opened without a click
                              (left out with ?still)
    /Dateien/manual.pdf       a PDF, shown inline
    /Dateien/geschuetzt.html  a page behind Basic authentication (USER / PASSWORD below); each
                              request's Authorization header is recorded after its line
    /Dateien/drucken.html     a page that calls window.print() once loaded
    /Dateien/kamera.html      a page that asks for camera, microphone, location and
                              notifications and reports each answer as
                              /Dateien/antwort?<what>=<answer>
    /__file/<name>            the bytes of price.zip, slow.zip or manual.pdf (not recorded)
"""

import base64
import functools
import html
import io
import time
import urllib.parse
import zipfile

USER = "haendler"
PASSWORD = "Geh3im:Passwort"
REALM = "Corvana Portal"

# 255 bytes in UTF-8: the longest name a Linux or Windows file system holds.
LONG_NAME = "Katalog-" + "\u00e4" * 121 + "x.zip"
assert len(LONG_NAME.encode("utf-8")) == 255

HOSTILE_NAMES = [
    "filename=\"../../x\"",
    "filename=\"/etc/passwd\"",
    "filename*=UTF-8''price%0Alist.zip",
    "filename=\"..\"",
]


def _zip(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 8, 0, 0))
            z.writestr(info, data)
    return out.getvalue()


PRICE_ZIP = _zip([("Preisliste.csv", "Artikel;Preis\nQYX PQ TV1;19,90\nQYX PQ DVD;24,50\n")])


@functools.lru_cache(maxsize=1)
def slow_zip():
    # Large enough that it is still running when a test cancels it; made on first use only,
    # so that the portal starts as fast as before.
    return _zip([("Katalog.bin", bytes(range(256)) * (16 << 10))])

PDF = (b"%PDF-1.4\n"
       b"1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
       b"2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
       b"3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R"
       b"/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
       b"4 0 obj<</Length 44>>stream\nBT /F1 24 Tf 20 100 Td (Handbuch) Tj ET\nendstream endobj\n"
       b"5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
       b"trailer<</Root 1 0 R>>\n%%EOF\n")

FILES = {"price.zip": lambda: PRICE_ZIP, "slow.zip": slow_zip, "manual.pdf": lambda: PDF}

ETAG = "\"katalog-1\""

WEITER = """<h2>Rechnung 4711</h2><p>Ersatzteile fuer Ihre Fernbedienung</p><script>
addEventListener('load', function () {
  setTimeout(function () {
    window.print();
    location.href = '/Dateien/liste.html';
  }, 0);
});
</script>"""

# The controls fill the page's top in known places, so a test clicks them at fixed points.
FENSTER = """<style>.c{position:fixed;left:0;width:400px;height:60px;display:block}</style>
<form class="c" style="top:0" method="post" action="/Dateien/bestellung" target="_blank">
<input type="hidden" name="artikel" value="QYX12345-PQ"><input type="hidden" name="menge" value="3">
<button id="post" style="width:400px;height:60px">Bestellen / Order</button></form>
<button id="write" class="c" style="top:80px" onclick="var w = window.open('');
w.document.write('<title>Druckansicht</title><h1>Druckansicht 4711</h1>'); w.document.close();">
Druckansicht / Print view</button>"""
# The pop-up the page opens by itself, left out with ?still.
FENSTER_POPUP = """
<script>addEventListener('load', function () { window.open('/Dateien/liste.html'); });</script>"""

KAMERA = """<h2>Kamera</h2><p id="state">...</p><script>
function report(what, answer) {
  new Image().src = "/Dateien/antwort?" + what + "=" + encodeURIComponent(answer);
}
function media(what, constraints) {
  navigator.mediaDevices.getUserMedia(constraints)
    .then(function () { report(what, "granted"); })
    .catch(function (e) { report(what, e.name); });
}
media("camera", {video: true});
media("microphone", {audio: true});
navigator.geolocation.getCurrentPosition(function () { report("location", "granted"); },
  function (e) { report("location", "code" + e.code); }, {timeout: 3000});
Notification.requestPermission().then(function (p) { report("notifications", p); });
</script>"""


def serve(handler, page, path, query):
    """Answers a request under /Dateien/ or /__file/; False when the path is not ours."""
    if path.startswith("/__file/"):
        data = FILES.get(path[len("/__file/"):])
        if data is None:
            return False
        handler.reply(200, data(), "application/octet-stream")
        return True
    if not path.startswith("/Dateien/"):
        return False
    name = path[len("/Dateien/"):]
    attachment = "application/zip"
    if name == "":
        links = ["price.zip", "hostile?n=0", "hostile?n=1", "hostile?n=2", "slow.zip",
                 "broken.zip", "lang.zip", "abbruch.zip", "abbruch.zip?range=1", "manual.pdf",
                 "geschuetzt.html", "drucken.html", "weiter.html", "fenster.html", "kamera.html"]
        body = "<h2>Dateien / Files</h2><ul>%s</ul>" % "".join(
            "<li><a href=\"/Dateien/%s\">%s</a></li>" % (html.escape(l), html.escape(l))
            for l in links)
        handler.reply(200, page("Dateien", body))
    elif name == "price.zip":
        handler.reply(200, PRICE_ZIP, attachment,
                      [("Content-Disposition", "attachment; filename=\"price.zip\"")])
    elif name == "hostile":
        n = int((query.get("n") or ["0"])[0]) % len(HOSTILE_NAMES)
        handler.reply(200, PRICE_ZIP, attachment,
                      [("Content-Disposition", "attachment; " + HOSTILE_NAMES[n])])
    elif name == "slow.zip":
        _send_slowly(handler, slow_zip(), len(slow_zip()))
    elif name == "broken.zip":
        # Promises the whole file, sends half of it and hangs up.
        _send_slowly(handler, slow_zip()[:len(slow_zip()) // 2], len(slow_zip()), pause=0.01)
        handler.close_connection = True
    elif name == "lang.zip":
        quoted = urllib.parse.quote(LONG_NAME, safe="")
        handler.reply(200, PRICE_ZIP, attachment,
                      [("Content-Disposition", "attachment; filename*=UTF-8''" + quoted)])
    elif name == "abbruch.zip":
        _break_off(handler, "range" in query)
    elif name == "weiter.html":
        handler.reply(200, page("Rechnung", WEITER))
    elif name == "liste.html":
        handler.reply(200, page("Liste", "<h2>Liste / List</h2>"))
    elif name == "fenster.html":
        handler.reply(200, page("Fenster", FENSTER + ("" if "still" in query else FENSTER_POPUP)))
    elif name == "manual.pdf":
        handler.reply(200, PDF, "application/pdf")
    elif name == "geschuetzt.html":
        given = handler.headers.get("Authorization")
        handler.portal.record("Authorization: %s" % (given or "-"))
        expected = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        if given != expected:
            handler.reply(401, page("Anmeldung", "<p>Anmeldung erforderlich</p>"),
                          headers=[("WWW-Authenticate", "Basic realm=\"%s\"" % REALM)])
            return True
        handler.reply(200, page("Geschuetzt", "<h2 id=\"inside\">Rechnungen / Invoices</h2>"))
    elif name == "drucken.html":
        body = ("<h2>Rechnung</h2><button onclick=\"window.print()\">Drucken</button>"
                "<script>addEventListener('load', function () { window.print(); });</script>")
        handler.reply(200, page("Drucken", body))
    elif name == "kamera.html":
        handler.reply(200, page("Kamera", KAMERA))
    elif name == "antwort":
        handler.reply(204, b"", "text/plain")
    else:
        return False
    return True


def serve_post(handler, page, path, body):
    """Answers a POST under /Dateien/; False when the path is not ours."""
    if path != "/Dateien/bestellung":
        return False
    handler.portal.record("Body: " + body.decode("utf-8", "replace"))
    handler.reply(200, page("Bestellung", "<h2>Bestellung angekommen / Order received</h2>"))
    return True


def _break_off(handler, ranges):
    data = slow_zip()
    asked = handler.headers.get("Range")
    handler.portal.record("Range: %s" % (asked or "-"))
    start = 0
    if ranges and asked and asked.startswith("bytes=") and asked.endswith("-"):
        start = int(asked[len("bytes="):-1])
    handler.send_response(206 if start else 200)
    handler.send_header("Content-Type", "application/zip")
    handler.send_header("Content-Length", str(len(data) - start))
    handler.send_header("Content-Disposition", "attachment; filename=\"katalog.zip\"")
    if ranges:
        handler.send_header("Accept-Ranges", "bytes")
        handler.send_header("ETag", ETAG)
        handler.send_header("Last-Modified", "Tue, 01 Dec 2026 08:00:00 GMT")
        if start:
            handler.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
    handler.end_headers()
    # Without ranges every answer breaks off half-way; with them only the first.
    end = len(data) if ranges and start else len(data) // 2
    try:
        handler.wfile.write(data[start:end])
        handler.wfile.flush()
    except OSError:
        pass
    handler.close_connection = True


def _send_slowly(handler, data, length, pause=0.05):
    handler.send_response(200)
    handler.send_header("Content-Type", "application/zip")
    handler.send_header("Content-Length", str(length))
    handler.send_header("Content-Disposition", "attachment; filename=\"katalog.zip\"")
    handler.end_headers()
    step = 64 << 10
    try:
        for i in range(0, len(data), step):
            handler.wfile.write(data[i:i + step])
            handler.wfile.flush()
            time.sleep(pause)
    except OSError:
        pass  # the browser gave up: that is what the tests want to see
