/*
 * Defines the categories Log.h declares; the quoted names are what QT_LOGGING_RULES entries match.
 */
#include "platform/foundation/Log.h"

Q_LOGGING_CATEGORY(lcApp, "kelvor.app")
Q_LOGGING_CATEGORY(lcNet, "kelvor.net")
Q_LOGGING_CATEGORY(lcBle, "kelvor.ble")
Q_LOGGING_CATEGORY(lcDb, "kelvor.db")
Q_LOGGING_CATEGORY(lcUi, "kelvor.ui")
Q_LOGGING_CATEGORY(lcMedia, "kelvor.media")
Q_LOGGING_CATEGORY(lcPlatform, "kelvor.platform")
