#include "engines/SecretFinder.h"

#include <gtest/gtest.h>

using namespace vistrel;

namespace {

// Words as recognition gives them: one line per string, words at 9 pixels a character with
// a space's gap, 16 high, lines 24 apart.
QList<LayoutLine> read(const QStringList &rows)
{
    QList<LayoutLine> lines;
    int y = 10;
    for (const QString &row : rows) {
        LayoutLine line;
        int x = 10;
        for (const QString &word : row.split(' ', Qt::SkipEmptyParts)) {
            line.words.append({QRect(x, y, int(word.size()) * 9, 16), word, 90});
            x += int(word.size() + 1) * 9;
        }
        line.box =
            line.words.isEmpty() ? QRect() : line.words.first().box.united(line.words.last().box);
        lines.append(line);
        y += 24;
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
    // Retina file names and handles are not addresses.
    EXPECT_TRUE(found({"icon@2x.png saved", "follow @vistrel now", "user@localhost"}).isEmpty());
}

TEST(SecretFinder, CardNumbersMustPassLuhnAndHaveAnIssuer)
{
    EXPECT_TRUE(SecretFinder::luhn("4111111111111111"));
    EXPECT_FALSE(SecretFinder::luhn("4111111111111112"));
    EXPECT_EQ(found({"Card 4111 1111 1111 1111 exp 12/27"}),
              QStringList{"cards:4111 1111 1111 1111"});
    EXPECT_EQ(found({"Amex 3782-822463-10005"}), QStringList{"cards:3782-822463-10005"});
    EXPECT_EQ(found({"paid with 5555555555554444."}), QStringList{"cards:5555555555554444."});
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
    EXPECT_TRUE(found({"IBAN: DE89 3704 0044 0532 0130 01"}).isEmpty());
}

TEST(SecretFinder, KeysByTheirShapesAlsoInsideUrlsAndAfterLabels)
{
    const QString ghp = "ghp_" + QString(36, 'a').replace(3, 4, "Z9x1");
    EXPECT_EQ(found({"export GITHUB_TOKEN=" + ghp}), QStringList{"apiKeys:export"}.mid(1)
                                                         << "apiKeys:GITHUB_TOKEN=" + ghp);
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
    EXPECT_EQ(found({"GET /hook?token=abc123xyz HTTP/1.1"}),
              QStringList{"passwords:/hook?token=abc123xyz"});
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
              QStringList{"apiKeys:KEY=sk_liveUbvDj jBznJF38GXWRT2cCzrd"});
    // Claimed once: the token after "password=" counts as the key it is.
    EXPECT_EQ(found({"password=" + ghp}), QStringList{"apiKeys:password=" + ghp});
}

TEST(SecretFinder, PasswordsAfterTheirLabelNotTheWordAlone)
{
    EXPECT_EQ(found({"db password=hunter22 host"}), QStringList{"passwords:password=hunter22"});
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
              QStringList{"ipAddresses:2001:db8::8a2e:370:7334/64"});
    EXPECT_EQ(found({"gw fe80::1ff:fe23:4567:890a"}),
              QStringList{"ipAddresses:fe80::1ff:fe23:4567:890a"});
    // Cut at its "::" by recognition: one address.
    EXPECT_EQ(found({"inet6 2001:db8:093e: :089:9913/64 scope"}),
              QStringList{"ipAddresses:2001:db8:093e: :089:9913/64"});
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
    EXPECT_EQ(pieces[0].boxes, QList<QRect>{QRect(10, 10, 530, 16)}); // not the word after it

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
