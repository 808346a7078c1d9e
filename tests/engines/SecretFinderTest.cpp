#include "engines/SecretFinder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace vistrel;

namespace {

// Words as recognition gives them: one line per string, words at 9 pixels a character with
// a space's gap, 16 high, lines 24 apart (or as given: 9 pt type is 7 wide, 11 high, 13 apart).
QList<LayoutLine> read(const QStringList &rows, int advance = 9, int height = 16, int pitch = 24)
{
    QList<LayoutLine> lines;
    int y = 10;
    for (const QString &row : rows) {
        LayoutLine line;
        int x = 10;
        for (const QString &word : row.split(' ', Qt::SkipEmptyParts)) {
            line.words.append({QRect(x, y, int(word.size()) * advance, height), word, 90});
            x += int(word.size() + 1) * advance;
        }
        line.box =
            line.words.isEmpty() ? QRect() : line.words.first().box.united(line.words.last().box);
        lines.append(line);
        y += pitch;
    }
    return lines;
}

QList<SecretFinding> find(const QStringList &rows, SecretRules rules = {})
{
    return SecretFinder(std::move(rules)).find(read(rows));
}

// "kind:text" of every finding, to compare at a glance.
QStringList found(const QStringList &rows, SecretRules rules = {})
{
    QStringList out;
    for (const SecretFinding &f : find(rows, std::move(rules)))
        out << SecretFinder::settingsName(f.kind) + ':' + f.text;
    return out;
}

} // namespace

TEST(SecretFinder, EmailsWholeAndSplitInTwoWordsButNotFileNames)
{
    EXPECT_EQ(found({"Write to alice.smith@example.com today"}),
              QStringList{"emails:alice.smith@example.com"});
    // Recognition split the address at the @ or inside the domain: one finding of both words.
    const auto split = find({"From: bob @example.org (work)", "to carol@exam ple.co.uk ok"});
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].text, "bob @example.org");
    EXPECT_EQ(split[0].boxes, QList<QRect>{QRect(64, 10, 27 + 9 + 108, 16)});
    EXPECT_EQ(split[1].text, "carol@exam ple.co.uk");
    // High-density file names (icon@2x) and handles are not addresses.
    EXPECT_TRUE(found({"icon@2x.png saved", "follow @vistrel now", "user@localhost"}).isEmpty());
}

TEST(SecretFinder, CardNumbersMustPassLuhnAndHaveAnIssuer)
{
    EXPECT_TRUE(SecretFinder::luhn("4111111111111111"));
    EXPECT_FALSE(SecretFinder::luhn("4111111111111112"));
    EXPECT_EQ(found({"Card 4111 1111 1111 1111 exp 12/27"}),
              QStringList{"cards:4111 1111 1111 1111"});
    EXPECT_EQ(found({"Amex 3782-822463-10005"}), QStringList{"cards:3782-822463-10005"});
    EXPECT_EQ(found({"paid with 5555555555554444."}), QStringList{"cards:5555555555554444"});
    // A Luhn failure, a Luhn pass without a card issuer's prefix, an order number too short.
    EXPECT_TRUE(
        found({"Card 4111 1111 1111 1112", "Order 1234 5678 9012 3452", "Ref 4111 1111 111"})
            .isEmpty());
}

TEST(SecretFinder, IbansMustPassTheirChecksumAndCountryLength)
{
    EXPECT_TRUE(SecretFinder::ibanValid("DE89370400440532013000"));
    EXPECT_TRUE(SecretFinder::ibanValid("GB29NWBK60161331926819"));
    EXPECT_FALSE(SecretFinder::ibanValid("DE89370400440532013001"));
    EXPECT_FALSE(SecretFinder::ibanValid("DE8937040044053201300")); // one short for Germany
    EXPECT_EQ(found({"IBAN: DE89 3704 0044 0532 0130 00 BIC COBADEFFXXX"}),
              QStringList{"ibans:DE89 3704 0044 0532 0130 00"});
    EXPECT_EQ(found({"GB29NWBK60161331926819"}), QStringList{"ibans:GB29NWBK60161331926819"});
    // One digit misread fails the checksum, yet the country's shape and length fit; one
    // character short, letters in a German account, or an unknown country do not.
    EXPECT_EQ(found({"IBAN: DE89 3704 0044 0532 0130 01 BIC"}),
              QStringList{"ibans:DE89 3704 0044 0532 0130 01"});
    EXPECT_EQ(found({"GB29NWBK60161331926818"}), QStringList{"ibans:GB29NWBK60161331926818"});
    EXPECT_TRUE(found({"IBAN: DE89 3704 0044 0532 0130 0", "DE89 ABCD EFGH IJKL MNOP QR",
                       "XY89 3704 0044 0532 0130 01"})
                    .isEmpty());
}

TEST(SecretFinder, KeysByTheirShapesAlsoInsideUrlsAndAfterLabels)
{
    const QString ghp = "ghp_" + QString(36, 'a').replace(3, 4, "Z9x1");
    // The label stays readable: only the value is covered.
    const auto labelled = find({"export GITHUB_TOKEN=" + ghp});
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].text, ghp);
    const int valueStarts = 10 + 7 * 9 + 13 * 9;
    EXPECT_LE(labelled[0].boxes.first().left(), valueStarts);
    EXPECT_GE(labelled[0].boxes.first().left(), valueStarts - 2 * 9);
    EXPECT_EQ(
        found({"curl https://maps.example.com/api?q=x&key=AIzaSyD4fK2p9QmZr7Lx0bN3vT8wY1cH6jE5sU2"})
            .size(),
        1);
    EXPECT_EQ(
        found({"https://maps.example.com/api?q=x&key=AIzaSyD4fK2p9QmZr7Lx0bN3vT8wY1cH6jE5sU2"})
            .first()
            .left(8),
        "apiKeys:");
    // A value after a label in a query is a password even without a known shape.
    EXPECT_EQ(found({"GET /hook?token=abc123xyz HTTP/1.1"}), QStringList{"passwords:abc123xyz"});
    for (const QString &key :
         {QStringLiteral("AKIAIOSFODNN7EXAMPLE"), QStringLiteral("xoxb-123456789012-abcdefABCDEF"),
          QStringLiteral("glpat-xY7z9AbCdEfGhIjKlMnO"),
          QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc"),
          QStringLiteral("github_pat_11ABCDEFG0abcdefghijkl_mnopqrstuvwxyz0123456789"),
          QStringLiteral("sk-proj-Ab3dE5gH7jK9mN1pQ3sT5vW7"),
          QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dBjftJeZ4CVPmB92K27uhbUJU1p1r")})
        EXPECT_EQ(found({"key " + key}), QStringList{"apiKeys:" + key}) << key.toStdString();
    // The prefix's underscore lost by recognition; a word that merely begins like a prefix.
    EXPECT_EQ(found({"TOKEN=ghpR8x2KqL5mZ7vT1wN4bY9cH3jD6sF0gP2aQ8e"}).first().left(8), "apiKeys:");
    EXPECT_TRUE(found({"ghostwriters wanted", "def pk_test_case(self):"}).isEmpty());
    EXPECT_EQ(found({"KEY=sk_liveUbvDj jBznJF38GXWRT2cCzrd"}),
              QStringList{"apiKeys:sk_liveUbvDj jBznJF38GXWRT2cCzrd"});
    // Claimed once: the token after "password=" counts as the key it is.
    EXPECT_EQ(found({"password=" + ghp}), QStringList{"apiKeys:" + ghp});
}

TEST(SecretFinder, PasswordsAfterTheirLabelNotTheWordAlone)
{
    EXPECT_EQ(found({"db password=hunter22 host"}), QStringList{"passwords:hunter22"});
    EXPECT_EQ(found({"passwd: S3cr3t!x"}), QStringList{"passwords:S3cr3t!x"});
    EXPECT_EQ(found({"postgres://admin:pa55word@db.internal/app"}).size(), 1);
    EXPECT_TRUE(found({"Forgot your password?", "Tokens: 1500 used", "Password strength: good"})
                    .filter("password")
                    .filter("Forgot")
                    .isEmpty());
    EXPECT_TRUE(
        found({"Forgot your password?", "Tokens: 1500 used", "Authorization: Bearer"}).isEmpty());
}

TEST(SecretFinder, PhonesInTheirCommonShapesNotDatesOrVersions)
{
    EXPECT_EQ(found({"Call +49 30 1234567 now"}), QStringList{"phones:+49 30 1234567"});
    EXPECT_EQ(found({"(555) 123-4567"}), QStringList{"phones:(555) 123-4567"});
    EXPECT_EQ(found({"Office 555.123.4567"}), QStringList{"phones:555.123.4567"});
    EXPECT_EQ(found({"Tel: 030 2345 6789"}), QStringList{"phones:030 2345 6789"});
    EXPECT_TRUE(found({"Released 2024-01-15 as v1.2.3", "Build 20240115 took 12:30:45",
                       "Total 1 234 567 EUR"})
                    .isEmpty());
}

TEST(SecretFinder, IpAddressesNotVersionsTimesOrMacAddresses)
{
    EXPECT_EQ(found({"ssh root@ 192.168.1.20"}).filter("ipAddresses"),
              QStringList{"ipAddresses:192.168.1.20"});
    EXPECT_EQ(found({"inet6 2001:db8::8a2e:370:7334/64"}),
              QStringList{"ipAddresses:2001:db8::8a2e:370:7334"});
    EXPECT_EQ(found({"gw fe80::1ff:fe23:4567:890a"}),
              QStringList{"ipAddresses:fe80::1ff:fe23:4567:890a"});
    // Cut at its "::" by recognition: one address.
    EXPECT_EQ(found({"inet6 2001:db8:093e: :089:9913/64 scope"}),
              QStringList{"ipAddresses:2001:db8:093e: :089:9913"});
    EXPECT_TRUE(
        found({"999.1.1.1 v1.2.3.4.5 12:30:45", "ether 00:1a:2b:3c:4d:5e", "std::vector<int> a::b"})
            .isEmpty());
}

TEST(SecretFinder, RandomStringsButNotHashesIdentifiersOrWords)
{
    EXPECT_EQ(found({"SESSION Zq8xT2mPv9LkR4sW7nYb3Hc6 ok"}),
              QStringList{"randomStrings:Zq8xT2mPv9LkR4sW7nYb3Hc6"});
    // Commit hashes and checksums are public names of content; identifiers change case rarely.
    EXPECT_TRUE(found({"9fceb02d0ae598e95dc970b74767f19372d61af8 Fix the build",
                       "a1b2c3d Merge branch", "/7463f006Tffa9ib/di7be43e96a (a misread hash)",
                       "sha256:3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a",
                       "CanvasModelGeometry2024.cpp internationalization",
                       "550e8400-e29b-41d4-a716-446655440000"})
                    .isEmpty());
    EXPECT_LT(SecretFinder::entropy("aaaaaaaa"), 0.01);
    EXPECT_NEAR(SecretFinder::entropy("abcd"), 2.0, 1e-9);
}

TEST(SecretFinder, PrivateKeyBlocksOwnWordsAndSwitchedOffRules)
{
    const auto key =
        find({"$ cat id_rsa", "-----BEGIN RSA PRIVATE KEY-----",
              "MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM2Hd3",
              "bHVkZ2UgdGhlIGtleSBpcyBoZXJlIG5vdw==", "-----END RSA PRIVATE KEY-----", "$ ls"});
    ASSERT_EQ(key.size(), 1);
    EXPECT_EQ(key[0].kind, SecretKind::PrivateKey);
    EXPECT_EQ(key[0].boxes.size(), 4); // header, two lines of key, footer; not the prompts

    SecretRules own;
    own.ownWords = {"Falcon", "Ada Lovelace"};
    EXPECT_EQ(found({"Project falcon ships; Falconer does not", "by Ada  Lovelace"}, own),
              QStringList({"ownWords:falcon", "ownWords:Ada Lovelace"}));

    SecretRules noMail;
    noMail.off = {SecretKind::Email};
    EXPECT_EQ(found({"alice@example.com 10.0.0.1"}, noMail), QStringList{"ipAddresses:10.0.0.1"});
}

TEST(SecretFinder, PiecesOfOneKeyAndKeyRowsWithoutTheirHeader)
{
    // Fixed-width text, 10 pixels a character, that recognition cut where it lost a dash.
    auto word = [](int x, const QString &t) {
        return LayoutWord{QRect(x, 10, int(t.size()) * 10, 16), t, 40};
    };
    LayoutLine line;
    line.words = {word(10, "SLACK_TOKEN=xoxb"), word(180, "0504890652"),
                  word(290, "-SctBw3qkLsVCt6Tt6nvFJbMs"), word(560, "done")};
    const auto pieces = SecretFinder().find({line});
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].kind, SecretKind::ApiKey);
    // Neither the label nor the word after it.
    EXPECT_EQ(pieces[0].boxes, QList<QRect>{QRect(127, 10, 413, 16)});

    // Two rows of a key whose header recognition did not read; prose of that length is no key.
    const auto key = find({"$ cat key", "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAAB",
                           "QyNTUxOQAAACDfKDVaglXNrqO9dTjazEuEkm4E1OLZH8NG9Yt", "$ ls"});
    ASSERT_EQ(key.size(), 1);
    EXPECT_EQ(key[0].kind, SecretKind::PrivateKey);
    EXPECT_EQ(key[0].boxes.size(), 2);
    EXPECT_TRUE(found({"Release notes were published today for everyone who asked",
                       "Another long line of plain prose without any digits in it at all"})
                    .isEmpty());
}

TEST(SecretFinder, WebhookLinksAndAddressesRecognitionMisreadOrSplit)
{
    EXPECT_EQ(found({"SLACK_WEBHOOK=https://hooks.slack.com/services/T024BE7LD/B08S2KJ1A/"
                     "Xk9vQ2mLp7RtW4sZ8yN1bC3d"}),
              QStringList{"apiKeys:T024BE7LD/B08S2KJ1A/Xk9vQ2mLp7RtW4sZ8yN1bC3d"});
    // Cut by recognition after the service's path: the rest is part of it.
    EXPECT_EQ(
        found({"url: https://discord.com/api/webhooks/1234567890123456789/ aB3dEfGh5jK7mN9pQ1sT"}),
        QStringList{"apiKeys:1234567890123456789/ aB3dEfGh5jK7mN9pQ1sT"});
    EXPECT_EQ(found({"https://contoso.webhook.office.com/webhookb2/7a1c2b3d-0000-4e5f-8a9b-"
                     "1c2d3e4f5a6b@72f988bf/IncomingWebhook/9b8c7d6e5f4a/4f1d2c3b"})
                  .size(),
              1);

    // The @ read as G, © or (a), and an address after a label cut in two at a dot.
    EXPECT_EQ(
        found({"EMAIL=jane.doeGexample.com", "contact: max\u00A9example.de", "ops(a)example.com"}),
        QStringList({"emails:jane.doeGexample.com", "emails:max\u00A9example.de",
                     "emails:ops(a)example.com"}));
    const auto split = find({"KEY=jane. roe@example.org"});
    ASSERT_EQ(split.size(), 1);
    EXPECT_EQ(split[0].text, "jane. roe@example.org");
    EXPECT_GE(split[0].boxes.first().left(), 10 + 3 * 9); // "KEY=" stays readable
    EXPECT_TRUE(found({"open www.Google.com or api.GitHub.com", "jane@laptop"}).isEmpty());

    // A link's user and password, with the @ misread or the link cut after it; a port is none.
    EXPECT_EQ(found({"DATABASE_URL=postgres://admin:pa55wordGdb.internal:5432/app",
                     "redis://:s3cret\u00A9cache.local/0", "mysql://root:hunter2@ db.example.com"}),
              QStringList({"passwords:admin:pa55word", "passwords::s3cret",
                           "passwords:root:hunter2@ db.example.com"}));
    EXPECT_TRUE(
        found({"http://localhost:8080/api", "https://db.internal:5432", "git://example.org/x"})
            .isEmpty());
}

TEST(SecretFinder, TokensWrappedOntoTheNextLineButNotPublicHashesOrGeneratedNames)
{
    const auto wrapped =
        find({"$ export JWT=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dBjftJeZ4CVP",
              "mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "$ ls"});
    ASSERT_EQ(wrapped.size(), 1);
    EXPECT_EQ(wrapped[0].kind, SecretKind::ApiKey);
    ASSERT_EQ(wrapped[0].boxes.size(), 2);
    EXPECT_EQ(wrapped[0].boxes[1], QRect(10, 34, 30 * 9, 16));
    // Cut where the line wraps, before the token's signature.
    EXPECT_EQ(find({"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3",
                    "ODkwIn0.dBjftJeZ4CVPmB92K27uhbUJU1p1r"})
                  .value(0)
                  .boxes.size(),
              2);
    // A line that ends short of the column's edge was not wrapped.
    EXPECT_EQ(find({"a much longer line of ordinary prose that sets the right edge of the column",
                    "SESSION=Zq8xT2mPv9LkR4sW7nYb3Hc6", "Ab12Cd34 next"})
                  .value(0)
                  .boxes.size(),
              1);

    EXPECT_TRUE(
        found(
            {"web-7d4b9c8f6d-x2k9p   1/1   Running   0   5d",
             "coredns-5d78c9869d-8x7kq   1/1   Running",
             "\"integrity\": \"sha512-Vd5vGv8sV1QW0UJ0B2mpNHQjC5CqhjLn4h2uN9qzZcXkR1Tt7yQm4Qb3XvLd0"
             "cE8AaFfGgHhIiJjKkLlMmNnOoPp==\",",
             "\"integrity\": \"sha512-Vd5vGv8sV1QW0UJ0B2mpNHQjC5CqhjLn4h2u "
             "N9qzZcXkR1Tt7yQm4Qb3XvLd0cE8AaFfGgHhIiJjKkLl==\",",
             "256 SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8 jane@laptop (ED25519)",
             "256 SHA256: nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8 no comment",
             "https://github.com/acme/widget/commit/9fceb02d0ae598e95dc970b74767f19372d61af8",
             "see github.com/acme/widget/commit/9fceb02"})
            .isEmpty());
}

TEST(SecretFinder, MarksCoverTheValueTheLineAndNotItsNeighbours)
{
    // 9 pt type: 7 pixels a character, glyphs 11 high, lines 13 apart; small letters lie lower.
    QList<LayoutLine> lines = read({"export HOME=/home/jane PATH=/usr/bin",
                                    "GITHUB_TOKEN=ghp_R8x2KqL5mZ7vT1wN4bY9cH3jD6sF0gP2aQ8e Done",
                                    "password=xoxoxoxo Status: ok", "$ ls -la /tmp and more"},
                                   7, 11, 13);
    lines[2].words[0].box.setTop(lines[2].words[0].box.top() + 3);
    const auto found = SecretFinder().find(lines);
    ASSERT_EQ(found.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QRect cover = found[i].covers.value(0), box = found[i].boxes.value(0);
        const QRect above = lines[i].words.first().box, below = lines[i + 2].words.first().box;
        EXPECT_TRUE(cover.contains(box)) << i;
        EXPECT_GT(cover.top(), above.bottom()) << i;
        EXPECT_LT(cover.bottom(), below.top()) << i;
        // The label stays readable up to its sign; the value's line is covered top to bottom.
        const int sign = i == 0 ? 12 : 8;
        EXPECT_GE(cover.left(), 10 + sign * 7 - 2) << i;
        EXPECT_LE(cover.left(), 10 + (sign + 1) * 7) << i;
        EXPECT_LE(cover.top(), lines[i + 1].words.first().box.top()) << i;
    }
    EXPECT_EQ(found[1].text, "xoxoxoxo");
}

TEST(SecretFinder, PiecesAndMisreadsOfRealScreens)
{
    // Fixed-width type, 10 pixels a character; recognition's pieces at the gaps it left.
    auto word = [](int x, const QString &t) {
        return LayoutWord{QRect(x, 10, int(t.size()) * 10, 16), t, 60};
    };
    auto line = [](QList<LayoutWord> words) {
        LayoutLine l;
        l.words = std::move(words);
        l.box = l.words.first().box.united(l.words.last().box);
        return l;
    };
    // A random key cut in two, its first piece too short to tell: the piece before joins it,
    // its label does not.
    const auto cut = SecretFinder().find({line({word(10, "export"), word(80, "KEY=JYb4RK5HRTQNfVF"),
                                                word(274, "fMDIW7nuFKL/yT6xP4GH9EiPp")})});
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].text, "JYb4RK5HRTQNfVF fMDIW7nuFKL/yT6xP4GH9EiPp");
    // A link that lost a dash and the room around it goes on past the gap.
    const auto link = SecretFinder().find(
        {line({word(10, "alerts:"), word(90, "https://acme.webhook.office.com/webhookb2/c0668486"),
               word(614, "bcfe-44e3"), word(724, "-060e-")})});
    ASSERT_EQ(link.size(), 1);
    EXPECT_EQ(link[0].boxes.first().right(), 783);

    // Crumbs of a character or two between the pieces of a key; boxes that overlap.
    const auto crumbs =
        SecretFinder().find({line({word(10, "b3XZxPmzUzn8aB5kBhOf"), word(214, "zK4xDXkiadJ"),
                                   word(328, "j"), word(342, "PZ6zZfFKN7"), word(500, "done")})});
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].text, "b3XZxPmzUzn8aB5kBhOf zK4xDXkiadJ j PZ6zZfFKN7");
    const auto overlapping =
        SecretFinder().find({line({word(10, "https://acme.webhook.office.com/webhookb2/ba3178b6"),
                                   word(420, "-e0e3"), word(512, "-0f32-8549-")})});
    ASSERT_EQ(overlapping.size(), 1);
    EXPECT_EQ(overlapping[0].boxes.first().right(), 621);
    // A box that runs over the next word's: the label's end is told from the rest of it.
    LayoutWord wide = word(10, "GITHUB_TOKEN=ghp_QuDqgyWnhAo0");
    wide.box.setRight(409); // reaching over all of the next word
    const auto over = SecretFinder().find({line({wide, word(310, "h26P3IbfUv")})});
    ASSERT_EQ(over.size(), 1);
    EXPECT_LE(over[0].boxes.first().left(), 10 + 13 * 10);
    EXPECT_GE(over[0].boxes.first().left(), 10 + 11 * 10);
    // A key's prefix cut off from the rest; a link whose wrapped rest begins with a crumb.
    EXPECT_EQ(found({"TOKEN=ghp_ XSs9j 1MeILLmoq2MPgbQ6p9f"}),
              QStringList{"apiKeys:ghp_ XSs9j 1MeILLmoq2MPgbQ6p9f"});
    const auto wrappedLink =
        find({"SLACK_WEBHOOK=https://hooks.slack.com/services/TVRZY01EZ/BOA3N8GWBXX/aqk",
              "j ZRUOxS5SPKEKF2", "$ ls"});
    ASSERT_EQ(wrappedLink.size(), 1);
    EXPECT_EQ(wrappedLink[0].boxes.size(), 2);
    // An address cut before a dot of its name.
    EXPECT_EQ(found({"SUPPORT_EMAIL=tomas .novak@startup.dev"}),
              QStringList{"emails:tomas .novak@startup.dev"});

    EXPECT_EQ(found({"GITHUB_TOKEN=ghp_ey719laPIusJjQrY@AVZEkCoOSYTCOSEWikW done"}),
              QStringList{"apiKeys:ghp_ey719laPIusJjQrY@AVZEkCoOSYTCOSEWikW"});
    // Misread pod names, a commit's co-author, an integrity string the terminal wrapped.
    EXPECT_TRUE(found({"web-6d338fedda-Isxv5 1/1 Running", "worker-80d53ca766-m2hpn_ 1/1",
                       "Co-authored-by: Omar Haddad"})
                    .isEmpty());
    EXPECT_TRUE(
        found({"\"integrity\": \"sha512-FXuF1aqORlbzkaUZYC1/c5x88Z4x7Iiygc3kbShUb5aMxM85/8Eti4r",
               "ixAt5U66cY62qUposv8riUdRii1z6eL==\",", "$ ls"})
            .isEmpty());

    // Hash prefixes and signs of a hash misread; a straight quote read as a curly one before an
    // address cut at a dot.
    EXPECT_TRUE(found({"256 SHA2S6:BwUdH2/9+cj]M665CW/AIWLLIxdhMcBioMgTcVn4p121 me@box (ED25519)",
                       "\"sha5l2-RaxJp3GzRWt@ joj bXKGm3VhUjKLdtF4i8SGgWi\""})
                    .isEmpty());
    EXPECT_EQ(found({"\"email\": \u201Comar. haddad@startup.dev\"}"}),
              QStringList{"emails:omar. haddad@startup.dev"});

    // In fixed-width type, pieces of a token closer than a space could leave are one token; a
    // dash beside a gap is a narrow glyph in a cell of its own, and a pod's name stays apart.
    const LayoutLine listing = line({word(10, "kubectl"), word(90, "get"), word(130, "secret")});
    const auto pieces =
        SecretFinder().find({listing, line({word(10, "CHXSf63"), word(87, "LnoFFpwTp4pnDn3Wwj"),
                                            word(275, "e1QDAUmfXCCj"), word(401, "QLw")})});
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].text, "CHXSf63 LnoFFpwTp4pnDn3Wwj e1QDAUmfXCCj QLw");
    EXPECT_TRUE(SecretFinder()
                    .find({listing, line({word(10, "worker-61lel0de84f"), word(196, "-682cc"),
                                          word(270, "1/1")})})
                    .isEmpty());
    // A box that lost characters at one end, which it does not tell: the value is covered
    // wherever they lie, its label only as far as it must.
    LayoutWord lost = word(10, "KEY=A+rjuxL/YWm5pIDHmUy58ZZeNLOzr+2qdekD5Bku");
    lost.box.setLeft(90); // eight characters short: the value starts at 50 or at 130
    const auto shifted =
        SecretFinder().find({listing, listing, line({lost, word(470, "done")}), listing});
    ASSERT_EQ(shifted.size(), 1);
    EXPECT_LE(shifted[0].boxes.first().left(), 50);
    EXPECT_GE(shifted[0].boxes.first().left(), 40);
}

TEST(SecretFinder, BoxesRecognitionDrewShortOrMisreadAtTheEdges)
{
    // Fixed-width type, 10 pixels a character: "glyphs" of ink 8 wide in their cells.
    QImage screen(400, 40, QImage::Format_RGB32);
    screen.fill(Qt::white);
    const QString key = QStringLiteral("4sz0i6gpLN2JMW83Dlj uWUaD2HYvc03udf03vcj5");
    {
        QPainter ink(&screen);
        for (int i = 0; i < 40; ++i)
            ink.fillRect(QRect(1 + i * 10, 12, 8, 14), Qt::black);
    }
    // One token of 40 glyphs without a space; recognition cut it in two and drew the second
    // box 5 pixels short of its first glyph, so the boxes stand a space apart.
    LayoutLine cut;
    cut.words = {{QRect(1, 12, 188, 14), key.left(19), 80},
                 {QRect(196, 12, 203, 14), key.mid(20), 80}};
    const QList<LayoutLine> fitted = SecretFinder::fittedToInk({cut}, screen);
    EXPECT_LE(fitted[0].words[1].box.left() - fitted[0].words[0].box.right(), 3);
    const auto joined = SecretFinder().find({cut}, screen);
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].boxes.first().left(), 1);
    // Where characters lie is still told from recognition's boxes: a key whose underscores
    // recognition dropped (their ink outside the boxes) is cut from its label as without ink.
    QImage labelled(400, 40, QImage::Format_RGB32);
    labelled.fill(Qt::white);
    {
        QPainter ink(&labelled);
        for (int i = 0; i < 30; ++i)
            ink.fillRect(QRect(1 + i * 10, 12, 8, 14), Qt::black);
    }
    LayoutLine stripe;
    stripe.words = {{QRect(1, 12, 58, 14), "KEY=sk", 80},
                    {QRect(71, 12, 38, 14), "live", 80},
                    {QRect(121, 12, 178, 14), "4eC39HqLyjwDarjtT1", 80}};
    // (Lines below it, of the same type, tell that the screen is a terminal's.)
    LayoutLine listing;
    for (const QString &w : QStringList{"export", "HOME=/home/jane", "PATH=/usr/bin", "TERM=xterm"})
        listing.words.append(
            {QRect(1 + int(listing.words.size()) * 170, 100, int(w.size()) * 10 - 2, 14), w, 80});
    const auto stripeKey = SecretFinder().find({stripe, listing, listing}, labelled);
    ASSERT_EQ(stripeKey.size(), 1);
    EXPECT_EQ(stripeKey[0].boxes, SecretFinder().find({stripe, listing, listing})[0].boxes);
    EXPECT_GE(stripeKey[0].boxes.first().left(), 1 + 3 * 10);
    // A word a space away keeps its box.
    QImage spaced(400, 40, QImage::Format_RGB32);
    spaced.fill(Qt::white);
    QPainter(&spaced).fillRect(QRect(1, 12, 88, 14), Qt::black);
    QPainter(&spaced).fillRect(QRect(101, 12, 88, 14), Qt::black);
    LayoutLine two;
    two.words = {{QRect(1, 12, 88, 14), "abcdefghi", 80},
                 {QRect(104, 12, 85, 14), "klmnopqrs", 80}};
    EXPECT_EQ(SecretFinder::fittedToInk({two}, spaced)[0].words[1].box.left(), 101);
    EXPECT_EQ(SecretFinder::fittedToInk({two}, spaced)[0].words[0].box.right(), 88);

    // A link whose colon after the user was lost, its password cut in pieces; a host and an
    // address a space behind it are no password.
    EXPECT_EQ(found({"DATABASE_URL=postgres://billing 4XMw7 FdH1Z0g@db internal:5432/app"}),
              QStringList{"passwords:billing 4XMw7 FdH1Z0g"});
    EXPECT_TRUE(found({"see https://example.com admin@example"}).isEmpty());

    // A token's last glyph misread as a bracket where the terminal wrapped it, and a crumb of a
    // misread glyph that begins the next line.
    QList<LayoutLine> jwt =
        read({"$ export JWT=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dBjftJeZ4CVP)1",
              "MP} mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "$ ls"});
    jwt[1].words[1].box.translate(-5, 0); // closer than a space
    const auto wrapped = SecretFinder().find(jwt);
    ASSERT_EQ(wrapped.size(), 1);
    ASSERT_EQ(wrapped[0].boxes.size(), 2);
    EXPECT_EQ(wrapped[0].boxes[1].left(), 10);
    EXPECT_TRUE(wrapped[0].text.contains("CVP)1") && wrapped[0].text.contains("MP}"));

    // A box of the line below that recognition drew far too tall (reaching up into this line)
    // does not keep the cover off the underscore at the foot of this one.
    QList<LayoutLine> lines = read({"STRIPE_KEY=sk_live_J80RSYiwmM6RbhL4Tl4Y97Iw",
                                    "DATABASE_URL=postgres://db.internal:5432/app ok now"},
                                   7, 11, 18);
    lines[1].words[0].box.setTop(lines[0].words[0].box.bottom() + 1);
    const auto key2 = SecretFinder().find(lines);
    ASSERT_EQ(key2.size(), 1);
    EXPECT_GE(key2[0].covers.first().bottom(), lines[0].words[0].box.bottom() + 2);
}
