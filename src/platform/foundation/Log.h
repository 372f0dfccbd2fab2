#pragma once

#include <QLoggingCategory>

// Developer log lines, free text as the app has always written them, grouped by area so a
// person can switch areas on and off with QT_LOGGING_RULES (e.g. "kelvor.ble.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcBle)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
