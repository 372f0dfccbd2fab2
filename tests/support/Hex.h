#pragma once

#include <QByteArray>

// Bytes written as hex pairs, spaces allowed between them: hex("F1 01 2F").
inline QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
