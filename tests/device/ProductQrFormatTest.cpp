#include "device/ProductQrFormat.h"

#include <gtest/gtest.h>

using Outcome = ProductQrFormat::Result::Outcome;

namespace {
struct Case {
  const char* text;
  Outcome outcome;
  const char* serial;  // nullptr = nothing
};

const Case kCases[] = {
    {"serialnum=Orbix-A1B2C3D4E5F6", Outcome::Parsed, "A1B2C3D4E5F60105"},
    {"abc?serialnum=Orbix07-A1B2C3D4E5F6", Outcome::Parsed, "A1B2C3D4E5F60107"},
    {"http://kelvor.example/p?serialnum=Orbix-A1B2C3D4E5F6", Outcome::Parsed, "A1B2C3D4E5F60105"},
    // The 7-character word's last two characters become the version, unchecked.
    {"serialnum=Orbix#Z-A1B2C3D4E5F6", Outcome::Parsed, "A1B2C3D4E5F601#Z"},
    // Longer ids are kept whole; the link uses their first 12 characters.
    {"serialnum=Orbix-A1B2C3D4E5F6789", Outcome::Parsed, "A1B2C3D4E5F67890105"},
    // A model word that fails the rules: parsed, but no serial.
    {"serialnum=Orbix6-A1B2C3D4E5F6", Outcome::Parsed, nullptr},
    {"serialnum=orbix-A1B2C3D4E5F6", Outcome::Parsed, nullptr},
    {"serialnum=ORBIX07-A1B2C3D4E5F6", Outcome::Parsed, nullptr},
    {"serialnum=Tesma-A1B2C3D4E5F6", Outcome::Parsed, nullptr},
    {"serialnum=Orbix070-A1B2C3D4E5F6", Outcome::Parsed, nullptr},
    {"serialnum=-A1B2C3D4E5F6", Outcome::Parsed, nullptr},
    // Ids the link could never find: no serial rather than a hopeless search.
    {"serialnum=Orbix-", Outcome::Parsed, nullptr},
    {"serialnum=Orbix-X", Outcome::Parsed, nullptr},
    {"serialnum=Orbix07-A1B2C3D4E5F", Outcome::Parsed, nullptr},
    // Not exactly one key.
    {"", Outcome::NotProductCode, nullptr},
    {"Orbix-A1B2C3D4E5F6", Outcome::NotProductCode, nullptr},
    {"SERIALNUM=Orbix-A1B2C3D4E5F6", Outcome::NotProductCode, nullptr},
    {"serialnum=Orbix-A1B2C3D4E5F6&serialnum=Orbix-A1B2C3D4E5F6", Outcome::NotProductCode, nullptr},
    {"serialnum=serialnum=", Outcome::NotProductCode, nullptr},
    // Not exactly one "-" after the key.
    {"serialnum=OrbixA1B2C3D4E5F6", Outcome::MisnamedCode, nullptr},
    {"serialnum=Orbix-A1B2-C3D4E5F6", Outcome::MisnamedCode, nullptr},
    {"serialnum=", Outcome::MisnamedCode, nullptr},
    {"a-b?serialnum=Orbix--", Outcome::MisnamedCode, nullptr},
};
}  // namespace

TEST(ProductQrFormat, Table) {
  for (const Case& c : kCases) {
    const auto r = ProductQrFormat::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(r.outcome, c.outcome) << c.text;
    if (c.serial) {
      EXPECT_EQ(r.serial, QString::fromUtf8(c.serial)) << c.text;
    } else {
      EXPECT_TRUE(r.serial.isNull()) << c.text << " gave " << r.serial.toStdString();
    }
  }
}

TEST(ProductQrFormat, ToleratesAnyText) {
  // Very long, control characters, lone surrogates: an outcome, never a crash.
  QString huge = "serialnum=Orbix-" + QString(100000, 'A');
  auto r = ProductQrFormat::parse(huge);
  EXPECT_EQ(r.outcome, Outcome::Parsed);
  EXPECT_EQ(r.serial.size(), 100004);
  const QChar odd[] = {QChar(0), QChar(0xD800), QChar('-'), QChar(0xFFFF)};
  r = ProductQrFormat::parse("serialnum=Orbix" + QString(odd, 4));
  EXPECT_EQ(r.outcome, Outcome::Parsed);
  EXPECT_TRUE(r.serial.isNull());
}
