// The peer of the start-up benchmark: a plain Qt Widgets program that does what the client does
// before its window shows — asks the service for the version text and the server list (libcurl,
// HTTP/1.0 POSTs) — then opens a dialog with the same widgets and images, the server names in its
// combo box. Like the client, it writes "window" to QVPN_TEST_EVENTS once its window is painted.
// Usage: bench_startup_plain BASE_URL
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <iconv.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// libcurl's write callback: appends the chunk to the std::string behind `out` and reports every
// byte as taken.
size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Sends `body` as a form-encoded HTTP/1.0 POST with a 15 s limit and returns whatever body
// arrived. The transfer result is not checked, so a failure yields an empty or partial string.
std::string Post(const std::string& url, const std::string& body) {
    std::string content;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    // The explicit size stops libcurl from measuring the body with strlen. `body` belongs to the
    // caller and outlives the perform.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &content);
    curl_easy_perform(curl);
    // The header list must live until after curl_easy_perform, which is why it is freed only here.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return content;
}

// Converts CP949 bytes to UTF-8 with iconv and wraps them in a QString.
QString FromCp949(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP949");
    // Allows up to three output bytes per input byte, plus a little slack.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* to = out.data();
    size_t outLeft = out.size();
    // iconv moves `to` forward and lowers `outLeft`. If it stops at an invalid sequence, the text
    // converted so far is still kept.
    iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // The used length is the buffer size minus what is left: 30 bytes of room with 24 left means 6
    // bytes.
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size() - outLeft));
}

// The text of every <server_name> element, in order.
std::vector<QString> ServerNames(const std::string& xml) {
    std::vector<QString> names;
    const std::string open = "<server_name>", close = "</server_name>";
    // Each search resumes just past the last opening tag. For two server_name elements holding A
    // and B, the result is A then B.
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        at += open.size();
        size_t end = xml.find(close, at);
        // An opening tag with no closing tag ends the scan; names found before it are kept.
        if (end == std::string::npos)
            break;
        names.push_back(FromCp949(xml.substr(at, end - at)));
    }
    return names;
}

// Loads from the resource directory fixed at build time. A missing file gives a null pixmap and no
// error.
QPixmap Image(const char* name) {
    return QPixmap(QStringLiteral(QVPN_CLIENT_RES_DIR "/") + QString::fromLatin1(name));
}

// An event filter on the whole application that fires once, at the first paint of any top-level
// window.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            // Set at once, so later paints of any window are ignored.
            m_done = true;
            // A zero timer defers the write until control is back in the event loop, after the
            // paint event has been handled.
            QTimer::singleShot(0, this, [] {
                const char* path = getenv("QVPN_TEST_EVENTS");
                // With QVPN_TEST_EVENTS unset, nothing is written. O_APPEND adds the line after
                // any earlier content.
                int fd = path ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
                if (fd >= 0) {
                    const char line[] = "window\tQuorilan VPN\n";
                    // `sizeof line - 1` leaves out the terminating NUL.
                    if (write(fd, line, sizeof line - 1) < 0)
                        perror("QVPN_TEST_EVENTS");
                    close(fd);
                }
            });
        }
        // Returning false lets every event, including the paint, reach its widget as usual.
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s BASE_URL\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    // Installed before any window exists, so the first paint cannot be missed.
    app.installEventFilter(&firstPaint);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string base = argv[1];
    // Both requests block, so the window is built only after the version text and the list have
    // arrived.
    std::string version = Post(base + "update/Update_Ver.txt", "cs/update/ver.php");
    std::string list = Post(base + "serverlist.xml", "");

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Quorilan VPN"));
    dialog.setWindowIcon(QIcon(QStringLiteral(QVPN_CLIENT_RES_DIR "/QuorilanVPN.ico")));
    QFont font(QStringLiteral("NanumGothic"));
    font.setPixelSize(12);
    dialog.setFont(font);
    dialog.resize(381, 330);
    auto* banner = new QLabel(&dialog);
    banner->setPixmap(Image("banner.bmp"));
    banner->setGeometry(0, 0, 381, 126);
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(x, y, width, height);
    };
    // Fixed pixel rectangles rather than a layout.
    place(new QLabel(QStringLiteral("아이디"), &dialog), 20, 140, 60, 20);
    place(new QLabel(QStringLiteral("비밀번호"), &dialog), 20, 166, 60, 20);
    place(new QLabel(QStringLiteral("서버"), &dialog), 20, 192, 60, 20);
    place(new QLineEdit(&dialog), 90, 140, 150, 22);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    place(password, 90, 166, 150, 22);
    auto* servers = new QComboBox(&dialog);
    // The combo lists the names in document order. An empty or failed list leaves it empty.
    for (const QString& name : ServerNames(list))
        servers->addItem(name);
    servers->setCurrentIndex(0);
    place(servers, 90, 192, 150, 22);
    place(new QPushButton(QStringLiteral("?"), &dialog), 246, 192, 22, 22);
    for (auto [image, y] : {std::pair{"connect.bmp", 140}, std::pair{"disconnect.bmp", 178}}) {
        auto* button = new QPushButton(&dialog);
        QPixmap pixmap = Image(image);
        button->setIcon(pixmap);
        button->setIconSize(pixmap.size());
        button->setFlat(true);
        place(button, 280, y, 80, 34);
    }
    QPixmap box = Image("checkbox.bmp");
    int x = 20;
    // `x` moves 120 pixels per box, placing them at 20 and 140.
    for (const char* text : {"아이디저장", "비밀번호저장"}) {
        auto* check = new QCheckBox(QString::fromUtf8(text), &dialog);
        check->setIcon(box);
        place(check, x, 222, 110, 20);
        x += 120;
    }
    auto* group = new QGroupBox(QStringLiteral("접속 상태"), &dialog);
    place(group, 12, 250, 357, 70);
    // Children of the group box, so their coordinates are relative to the box.
    place(new QLabel(QStringLiteral("상태"), group), 10, 20, 60, 20);
    place(new QLabel(QStringLiteral("서비스 미접속"), group), 80, 20, 200, 20);
    place(new QLabel(QStringLiteral("접속시간"), group), 10, 44, 60, 20);
    place(new QLabel(QStringLiteral("00:00:00"), group), 80, 44, 200, 20);
    // The client compares the version text with the one it stored; this one only keeps it.
    dialog.setProperty("version", QByteArray::fromStdString(version));
    // Blocks until the dialog closes. The start-up benchmark stops the process from outside after
    // it has measured it.
    dialog.exec();
    curl_global_cleanup();
    return 0;
}
