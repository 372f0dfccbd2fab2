#pragma once

#include <QString>

// The text printed as a QR code inside a product's packaging:
//   <anything>serialnum=Orbix[<2-character version>]-<device id>
// turned into the serial the connecting screen works with: the device id, the product code
// "01" and the version ("05" when the code gives none).
class ProductQrFormat {
public:
  // The link finds a device by the first 12 characters of its id; a shorter id can never be
  // found, so such a code gives no serial (the connecting screen then says the serial is wrong).
  static constexpr int kDeviceIdLength = 12;

  struct Result {
    enum class Outcome {
      Parsed,          // the code has the product layout; `serial` may still be null
      NotProductCode,  // not exactly one "serialnum="
      MisnamedCode,    // not exactly one "-" after it
    };
    Outcome outcome = Outcome::NotProductCode;
    QString serial;  // null = nothing
  };

  static Result parse(const QString& text);
};
