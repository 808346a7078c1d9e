// Redact on a generated corpus of screenshots (terminals, forms, mail, configuration files,
// build logs; light and dark; five fonts at 13 to 20 pixels) with planted secrets and decoys
// (ordinary words, dates, versions, numbers that fail their checks, commit hashes, UUIDs),
// read by the real recogniser:
//   - recall: a secret counts as found only when every one of its characters' ink lies under
//     the redaction marks;
//   - false findings per picture: findings that touch no planted secret;
//   - time beyond recognition for a 1920×1080 picture: finding, placing and covering, and
//     the flattened picture with the marks, beside the recognition itself (the floor).
// Targets: recall >= 98 %, <= 0.2 false findings per picture, <= 300 ms beyond recognition.
// VISTREL_REDACT_VERBOSE=1 lists what was missed and what was found wrongly;
// VISTREL_REDACT_SAVE=DIR writes the pictures; VISTREL_REDACT_FILE=PNG reads a picture of
// one's own; VISTREL_REDACT_SEED=N makes other secrets (the
// thresholds were tuned on the default corpus); VISTREL_REDACT_ONLY=3,7 runs those pictures.
#include "engines/OCRService.h"
#include "engines/Redaction.h"
#include "engines/SecretFinder.h"
#include "model/CanvasModel.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegion>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vistrel;

namespace {

struct Planted
{
    QString kind;
    QString text;
    QList<QRect> chars; // ink of each character, top-down pixels
};

struct Scene
{
    QString name;
    QImage image;
    QList<Planted> secrets;
};

// A piece of a row: plain text, or a secret of a kind.
struct Piece
{
    QString text;
    QString kind; // empty: not secret
};
using Row = QList<Piece>;

Piece plain(const QString &t)
{
    return {t, {}};
}
Piece secret(const QString &kind, const QString &t)
{
    return {t, kind};
}

class Gen
{
public:
    explicit Gen(quint32 seed) : m_rng(seed) {}
    int num(int lo, int hi) { return int(m_rng.bounded(lo, hi + 1)); }
    template <class T> const T &pick(const QList<T> &list)
    {
        return list[num(0, int(list.size()) - 1)];
    }
    QString chars(const QString &alphabet, int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += alphabet[num(0, int(alphabet.size()) - 1)];
        return s;
    }
    QString base62(int n)
    {
        return chars("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", n);
    }
    QString digits(int n) { return chars("0123456789", n); }
    QString hex(int n) { return chars("0123456789abcdef", n); }

    QString email()
    {
        static const QStringList first{"alice", "bob",   "carol", "dmitri",
                                       "elena", "farid", "grace", "hiro"};
        static const QStringList last{"smith", "novak", "okafor", "lindqvist", "tanaka", "moreau"};
        static const QStringList domains{"example.com", "mail.example.org", "corp-intra.net",
                                         "startup.io", "uni-bonn.de"};
        const int style = num(0, 2);
        const QString local = style == 0   ? pick(first) + "." + pick(last)
                              : style == 1 ? pick(first) + QString::number(num(1, 99))
                                           : pick(first).left(1) + pick(last);
        return local + "@" + pick(domains);
    }
    QString phone()
    {
        switch (num(0, 3)) {
        case 0:
            return "+49 30 " + digits(7);
        case 1:
            return "(" + QString::number(num(201, 989)) + ") " + digits(3) + "-" + digits(4);
        case 2:
            return "+1 415 555 " + digits(4);
        default:
            return QString::number(num(201, 989)) + "-" + digits(3) + "-" + digits(4);
        }
    }
    QString ipv4()
    {
        return QString("%1.%2.%3.%4")
            .arg(pick(QList<int>{10, 172, 192, 84, 203}))
            .arg(num(0, 255))
            .arg(num(0, 255))
            .arg(num(1, 254));
    }
    QString ipv6() { return "2001:db8:" + hex(4) + "::" + hex(3) + ":" + hex(4); }
    QString card()
    {
        const int kind = num(0, 2);
        QString d = kind == 0   ? "4" + digits(14)
                    : kind == 1 ? "5" + QString::number(num(1, 5)) + digits(13)
                                : "37" + digits(12);
        for (int check = 0; check < 10; ++check)
            if (SecretFinder::luhn(d + QString::number(check))) {
                d += QString::number(check);
                break;
            }
        if (kind == 2)
            return d.left(4) + " " + d.mid(4, 6) + " " + d.mid(10);
        return d.left(4) + " " + d.mid(4, 4) + " " + d.mid(8, 4) + " " + d.mid(12);
    }
    QString badCard()
    {
        QString good = card().remove(' ');
        const int last = good.right(1).toInt();
        good.chop(1);
        good += QString::number((last + 3) % 10);
        return good.left(4) + " " + good.mid(4, 4) + " " + good.mid(8, 4) + " " + good.mid(12);
    }
    QString iban()
    {
        const QString bban = digits(8) + digits(10);
        // Check digits: 98 minus the remainder of BBAN + "DE00" as digits (D = 13, E = 14).
        const QString number = bban + "131400";
        int rest = 0;
        for (QChar c : number)
            rest = (rest * 10 + c.digitValue()) % 97;
        const int check = 98 - rest;
        const QString compact = QString("DE%1").arg(check, 2, 10, QChar('0')) + bban;
        QString grouped;
        for (int i = 0; i < compact.size(); i += 4)
            grouped += (i ? " " : "") + compact.mid(i, 4);
        return grouped;
    }
    QString apiKey()
    {
        switch (num(0, 7)) {
        case 0:
            return "ghp_" + base62(36);
        case 1:
            return "glpat-" + base62(20);
        case 2:
            return "sk_live_" + base62(24);
        case 3:
            return "AKIA" + chars("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
        case 4:
            return "xoxb-" + digits(12) + "-" + digits(12) + "-" + base62(24);
        case 5:
            return "AIza" + base62(35);
        case 6:
            return "github_pat_11" + base62(20) + "_" + base62(40);
        default:
            return "eyJhbGciOiJIUzI1NiJ9.eyJ" + base62(30) + "." + base62(24);
        }
    }

private:
    QRandomGenerator m_rng;
};

const QStringList fonts{"DejaVu Sans Mono", "Liberation Mono", "DejaVu Sans", "Liberation Sans",
                        "DejaVu Serif"};

QList<Row> decoyRows(Gen &g)
{
    QList<Row> all{
        {plain("Release notes for version 4.2.1 were published on 2024-03-14")},
        {plain("Meeting moved to 10:30, room 3.14, bring the Q3 numbers")},
        {plain("Order 1234 5678 9012 3456 shipped; invoice total 1,240.00 EUR")},
        {plain("Card ending in " + g.digits(4) + " was declined: " + g.badCard())},
        // An IBAN one digit short: a misread digit is still an IBAN, a wrong length is not.
        {plain("Transfer to " + g.iban().chopped(1) + " was refused")},
        {plain("Forgot your password? Reset it from the sign-in page")},
        {plain("Tokens: 1500 used of 20000 this month")},
        {plain("Request 550e8400-e29b-41d4-a716-446655440000 took 231 ms")},
        {plain("ether 00:1a:2b:3c:4d:5e  mtu 1500  txqueuelen 1000")},
        {plain("Docs at https://docs.example.com/guide/install#linux")},
        {plain("CanvasModelGeometry.cpp  ScrollStitcher.h  internationalization.md")},
        {plain("Download finished: 12.4 MB in 3:05, build 20240314.2")},
    };
    QList<Row> out;
    for (int i = 0; i < 3; ++i)
        out << all[g.num(0, int(all.size()) - 1)];
    return out;
}

QList<Row> commitRows(Gen &g, int n, bool full)
{
    static const QStringList subjects{
        "Fix the build on older compilers", "Pins keep only their own pixels",
        "Merge branch 'release-4.2'", "Update translations", "Speed up the stitcher"};
    QList<Row> rows;
    for (int i = 0; i < n; ++i)
        rows << Row{plain((full ? g.hex(40) : g.hex(7)) + " " + g.pick(subjects))};
    return rows;
}

// The rows of one scene of a type.
QList<Row> sceneRows(int type, Gen &g)
{
    QList<Row> rows;
    switch (type) {
    case 0: // terminal
        rows << Row{plain("$ export GITHUB_TOKEN="), secret("api", "ghp_" + g.base62(36))}
             << Row{plain("$ ip addr show eth0")}
             << Row{plain("    inet "), secret("ip", g.ipv4()), plain("/24 brd scope global eth0")}
             << Row{plain("    inet6 "), secret("ip", g.ipv6()), plain("/64 scope global")}
             << Row{plain("$ git log --oneline -4")};
        rows << commitRows(g, 4, false);
        rows << Row{plain("$ curl -H 'Authorization: Bearer "), secret("api", g.apiKey()),
                    plain("'")}
             << Row{plain("$ cat ~/.ssh/id_ed25519")}
             << Row{plain("-----BEGIN OPENSSH PRIVATE KEY-----")}
             << Row{secret("key", "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAAB")}
             << Row{secret("key", "QyNTUxOQAAACD" + g.base62(36))}
             // Header and footer are the same for every key of its type: the key is the rows
             // between them.
             << Row{plain("-----END OPENSSH PRIVATE KEY-----")};
        break;
    case 1: // form
        rows << Row{plain("Account details")}
             << Row{plain("Full name:  "), secret("own", "Dana Whitfield")}
             << Row{plain("E-mail:  "), secret("email", g.email())}
             << Row{plain("Phone:  "), secret("phone", g.phone())}
             << Row{plain("Card number:  "), secret("card", g.card()), plain("   Expiry 12/27")}
             << Row{plain("IBAN:  "), secret("iban", g.iban())}
             << Row{plain("Password:  "), secret("password", g.base62(6) + "!" + g.digits(2))}
             << Row{plain("Project:  "), secret("own", "Falcon"), plain("  (internal)")};
        break;
    case 2: // mail
        rows << Row{plain("From: Grace Hopper <"), secret("email", g.email()), plain(">")}
             << Row{plain("To: "), secret("email", g.email()), plain(", "),
                    secret("email", g.email())}
             << Row{plain("Subject: Access to the staging server")}
             << Row{plain("Hi team, the staging box is at "), secret("ip", g.ipv4()),
                    plain(" from today.")}
             << Row{plain("Call me on "), secret("phone", g.phone()), plain(" if the login fails.")}
             << Row{plain("The temporary password="), secret("password", g.base62(10))}
             << Row{plain("Best regards, and thanks for the quick review of 4.2.")};
        break;
    case 3: // configuration
        rows << Row{plain("# deploy.env (version 4.2.1)")}
             << Row{plain("AWS_ACCESS_KEY_ID="),
                    secret("api", "AKIA" + g.chars("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16))}
             << Row{plain("aws_secret_access_key = "), secret("password", g.base62(40))}
             << Row{plain("MAPS_URL=https://maps.example.com/api/js?v=3&key="),
                    secret("api", "AIza" + g.base62(35))}
             << Row{plain("SLACK_TOKEN="),
                    secret("api", "xoxb-" + g.digits(12) + "-" + g.digits(12) + "-" + g.base62(24))}
             << Row{plain("STRIPE_KEY="), secret("api", "sk_live_" + g.base62(24))}
             << Row{plain("SESSION_SEED "), secret("random", g.base62(32))}
             << Row{plain("REQUEST_ID=550e8400-e29b-41d4-a716-446655440000")}
             << Row{plain("DB_HOST="), secret("ip", g.ipv4())};
        break;
    default: // build log
        rows << Row{plain("Step 3/9 : FROM debian:bookworm-slim")}
             << Row{plain(" ---> sha256:" + g.hex(64).left(40))}
             << Row{plain("Pushing to registry.example.com/app@sha256:" + g.hex(24))}
             << Row{plain("notify: "), secret("email", g.email()), plain(" (build 20240314.2)")};
        rows << commitRows(g, 3, true);
        rows << Row{plain("deploy key "), secret("api", "glpat-" + g.base62(20))}
             << Row{plain("uploaded by "), secret("email", g.email())};
        break;
    }
    rows << decoyRows(g);
    // Shuffled a little, so that no type is one fixed picture.
    for (int i = int(rows.size()) - 1; i > 0; --i)
        if (g.num(0, 3) == 0 && rows[i].first().kind != "key" && rows[i - 1].first().kind != "key")
            rows.swapItemsAt(i, i - 1);
    return rows;
}

// `size` of width 0: as wide as the longest row needs, so that no secret runs off the picture.
Scene render(const QString &name, const QList<Row> &rows, const QString &family, int px, bool dark,
             QSize size)
{
    if (size.width() == 0) {
        QFont probe(family);
        probe.setPixelSize(px);
        const QFontMetrics pm(probe);
        int widest = 1100;
        for (const Row &row : rows) {
            int w = 56;
            for (const Piece &piece : row)
                w += pm.horizontalAdvance(piece.text);
            widest = std::max(widest, w);
        }
        size.setWidth(widest);
    }
    Scene scene{name, QImage(size, QImage::Format_RGB32), {}};
    const QColor bg = dark ? QColor(30, 31, 34) : QColor(250, 250, 248);
    const QColor fg = dark ? QColor(205, 208, 204) : QColor(28, 28, 30);
    scene.image.fill(bg);
    QPainter p(&scene.image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(family);
    font.setPixelSize(px);
    p.setFont(font);
    p.setPen(fg);
    const QFontMetrics fm(font);
    const int lineHeight = int(px * 1.7);
    int baseline = 30 + fm.ascent();
    // A private key block is one secret over several rows.
    Planted *open = nullptr;
    for (const Row &row : rows) {
        int x = 28;
        for (const Piece &piece : row) {
            p.drawText(QPoint(x, baseline), piece.text);
            if (!piece.kind.isEmpty()) {
                if (!(piece.kind == "key" && open)) {
                    scene.secrets.append({piece.kind, piece.text, {}});
                    open = piece.kind == "key" ? &scene.secrets.last() : nullptr;
                } else {
                    open->text += "\n" + piece.text;
                }
                Planted &s = piece.kind == "key" ? *open : scene.secrets.last();
                for (int i = 0; i < piece.text.size(); ++i) {
                    if (piece.text[i].isSpace())
                        continue;
                    const int cx = x + fm.horizontalAdvance(piece.text.left(i));
                    const QRect ink = fm.boundingRect(piece.text[i]).translated(cx, baseline);
                    if (!ink.isEmpty())
                        s.chars.append(ink);
                }
                if (piece.text.startsWith("-----END"))
                    open = nullptr;
            } else {
                open = nullptr;
            }
            x += fm.horizontalAdvance(piece.text);
        }
        baseline += lineHeight;
        if (baseline > size.height() - 10)
            break;
    }
    return scene;
}

bool covered(const Planted &s, const QRegion &marks)
{
    return std::all_of(s.chars.cbegin(), s.chars.cend(),
                       [&](const QRect &c) { return QRegion(c).subtracted(marks).isEmpty(); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VISTREL_RECOGNIZER"))
        qputenv("VISTREL_RECOGNIZER", VISTREL_BENCH_RECOGNIZER);
    QGuiApplication app(argc, argv);
    const bool verbose = qEnvironmentVariableIsSet("VISTREL_REDACT_VERBOSE");
    const QString saveDir = qEnvironmentVariable("VISTREL_REDACT_SAVE");
    OCRService ocr;
    SecretRules rules;
    rules.ownWords = {"Dana Whitfield", "Falcon"};
    const SecretFinder finder(rules);
    // A picture of one's own: what recognition reads in it and what is found.
    if (qEnvironmentVariableIsSet("VISTREL_REDACT_FILE")) {
        const QImage picture(qEnvironmentVariable("VISTREL_REDACT_FILE"));
        const auto words = ocr.readWordsNow(picture);
        if (!words)
            return 1;
        for (const LayoutLine &line : *words) {
            QString read;
            for (const LayoutWord &w : line.words)
                read += QString("[%1 @%2,%3 %4x%5]")
                            .arg(w.text)
                            .arg(w.box.x())
                            .arg(w.box.y())
                            .arg(w.box.width())
                            .arg(w.box.height());
            std::printf("%s\n", qPrintable(read));
        }
        for (const SecretFinding &f : finder.find(*words, picture)) {
            std::printf("found %s: %s\n", qPrintable(SecretFinder::settingsName(f.kind)),
                        qPrintable(f.text));
            for (const QRect &r : f.boxes)
                std::printf("  box %d,%d %dx%d\n", r.x(), r.y(), r.width(), r.height());
        }
        return 0;
    }
    static const QStringList types{"terminal", "form", "mail", "config", "buildlog"};
    const QList<int> sizes{13, 14, 15, 16, 18, 20};

    int planted = 0, found = 0, falseFindings = 0, pictures = 0;
    QMap<QString, std::pair<int, int>> byKind; // found, planted
    double recognitionMs = 0;
    const QStringList only =
        qEnvironmentVariable("VISTREL_REDACT_ONLY").split(',', Qt::SkipEmptyParts);
    // The thresholds were tuned on the default corpus; another seed gives pictures they never saw.
    const int seed = qEnvironmentVariableIsSet("VISTREL_REDACT_SEED")
                         ? qEnvironmentVariableIntValue("VISTREL_REDACT_SEED")
                         : 1000;
    for (int i = 0; i < 50; ++i) {
        if (!only.isEmpty() && !only.contains(QString::number(i)))
            continue;
        Gen g(quint32(seed + i));
        const int type = i % 5;
        const bool dark = (i / 5) % 2 == 1 || type == 0;
        // Terminals and configuration files in the fixed-width fonts, the rest in any.
        const QString family =
            type == 0 || type == 3 || type == 4 ? fonts[(i / 5) % 2] : fonts[2 + (i / 5) % 3];
        const int px = sizes[(i / 2) % sizes.size()];
        const QList<Row> rows = sceneRows(type, g);
        const Scene scene =
            render(QString("%1-%2-%3-%4px-%5")
                       .arg(i)
                       .arg(types[type], family)
                       .arg(px)
                       .arg(dark ? "dark" : "light"),
                   rows, family, px, dark, QSize(0, 40 + int(rows.size() + 1) * int(px * 1.7)));
        if (!saveDir.isEmpty())
            scene.image.save(saveDir + "/" + scene.name + ".png");
        QElapsedTimer t;
        t.start();
        const auto words = ocr.readWordsNow(scene.image);
        recognitionMs += double(t.elapsed());
        if (!words) {
            std::printf("%s: recognition failed: %s\n", qPrintable(scene.name),
                        qPrintable(words.error().errorDescription()));
            return 1;
        }
        if (qEnvironmentVariableIsSet("VISTREL_REDACT_DUMP"))
            for (const LayoutLine &line : *words) {
                QString read;
                for (const LayoutWord &w : line.words)
                    read += QString("[%1]").arg(w.text);
                std::printf("  %4d: %s\n", line.box.top(), qPrintable(read));
            }
        const QList<SecretFinding> findings = finder.find(*words, scene.image);
        // The marks as Redact places them, in the picture's pixels.
        const QRectF frame(0, 0, scene.image.width(), scene.image.height());
        QRegion marks;
        const auto placed = Redaction::place(findings, scene.image.size(), frame);
        for (const AnnotationRef &m : Redaction::marksFor(placed)) {
            const QRectF r = m->boundingRect();
            marks += r.toAlignedRect();
        }
        ++pictures;
        for (const Planted &s : scene.secrets) {
            ++planted;
            ++byKind[s.kind].second;
            if (covered(s, marks)) {
                ++found;
                ++byKind[s.kind].first;
            } else if (verbose) {
                std::printf("  missed in %s: [%s] %s\n", qPrintable(scene.name), qPrintable(s.kind),
                            qPrintable(s.text));
                // What recognition read where the secret is, and which characters stay bare.
                QString bare;
                for (int c = 0; c < s.chars.size(); ++c)
                    if (!QRegion(s.chars[c]).subtracted(marks).isEmpty())
                        bare += QString::number(c) + " ";
                std::printf("    bare characters: %s\n", qPrintable(bare));
                for (const LayoutLine &line : *words) {
                    if (!std::any_of(s.chars.cbegin(), s.chars.cend(),
                                     [&](const QRect &c) { return line.box.intersects(c); }))
                        continue;
                    QString read;
                    for (int k = 0; k < line.words.size(); ++k) {
                        const LayoutWord &w = line.words[k];
                        if (k > 0)
                            read += QString(" %1 ").arg(w.box.left() -
                                                        line.words[k - 1].box.right() - 1);
                        read += QString("[%1 %2]").arg(w.text).arg(
                            double(w.box.width()) / w.text.size(), 0, 'f', 1);
                    }
                    std::printf("    read: %s\n", qPrintable(read));
                }
            }
        }
        for (const SecretFinding &f : findings) {
            const bool touches =
                std::any_of(scene.secrets.cbegin(), scene.secrets.cend(), [&](const Planted &s) {
                    return std::any_of(s.chars.cbegin(), s.chars.cend(), [&](const QRect &c) {
                        return std::any_of(f.boxes.cbegin(), f.boxes.cend(),
                                           [&](const QRect &b) { return b.intersects(c); });
                    });
                });
            if (!touches) {
                ++falseFindings;
                if (verbose)
                    std::printf("  false in %s: [%s] %s\n", qPrintable(scene.name),
                                qPrintable(SecretFinder::settingsName(f.kind)), qPrintable(f.text));
            }
        }
    }
    std::printf("corpus: %d pictures, %d planted secrets (seed %d)\n", pictures, planted, seed);
    std::printf("recall: %.1f %% (%d of %d fully covered)  target >= 98 %%\n",
                100.0 * found / planted, found, planted);
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        std::printf("  %-9s %d / %d\n", qPrintable(it.key()), it.value().first, it.value().second);
    std::printf("false findings: %.2f per picture (%d)  target <= 0.2\n",
                double(falseFindings) / pictures, falseFindings);
    std::printf("recognition: %.0f ms per picture on average\n", recognitionMs / pictures);

    // A 1920×1080 terminal full of text with secrets among it: the recognition (the floor) and
    // what Redact adds to it, best of three.
    Gen g(7);
    QList<Row> rows;
    while (rows.size() < 48)
        rows << sceneRows(int(rows.size()) % 5, g);
    const Scene big =
        render("1920x1080", rows.mid(0, 48), "DejaVu Sans Mono", 13, true, QSize(1920, 1080));
    double floorMs = 1e9, beyondMs = 1e9, findMs = 1e9;
    int marksPlaced = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const auto words = ocr.readWordsNow(big.image);
        floorMs = std::min(floorMs, double(t.elapsed()));
        CanvasModel model(big.image, {});
        t.restart();
        QElapsedTimer f;
        f.start();
        const auto findings = finder.find(*words, big.image);
        findMs = std::min(findMs, double(f.nsecsElapsed()) / 1e6);
        const auto placed = Redaction::place(findings, big.image.size(), model.primaryRect());
        const auto open = Redaction::uncovered(placed, model.annotations());
        model.addMarks(Redaction::marksFor(open));
        marksPlaced = int(model.annotations().size());
        const QImage flattened = model.renderComposite(true);
        beyondMs = std::min(beyondMs, double(t.nsecsElapsed()) / 1e6);
        if (flattened.isNull())
            std::printf("the flattened picture could not be made\n");
    }
    std::printf(
        "1920x1080 (%d marks): recognition %.0f ms (floor); beyond it %.1f ms (finding %.1f ms, "
        "placing, covering and flattening the rest)  target <= 300 ms\n",
        marksPlaced, floorMs, beyondMs, findMs);
    return 0;
}
