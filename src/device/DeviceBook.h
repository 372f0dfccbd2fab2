#pragma once

#include "common/Helpers.h"

#include <QString>
#include <QVariantMap>

class ConnectTesmaVC;

namespace platform {
class NavigationController;
}

// The bookkeeping of the user's devices that several screens share: the connection flags in
// the registry on link events, switching the link from one device to another, the default
// names and their numbering, and the way back to the add-device landing page. Screens call
// these instead of writing the registry, the current serial and the link each in their own way.
class DeviceBook {
public:
  // --- serials ---
  // The device id the link scans for: the serial less its product and version codes. Empty
  // for a serial of four characters or fewer (it carries no id).
  static QString deviceIdOf(const QString& serial);
  // The serial stored after a connection: the scanned serial less its version code, then the
  // version the device reported.
  static QString storedSerial(const QString& scannedSerial, const QString& version);

  // --- connection flags ---
  // A new process holds no connections: flags left by an earlier run (ended by a signal, a
  // crash, a power cut) are cleared, in every user's table.
  static void forgetEarlierConnections();
  // This device is the link's one connected device: its flag is "1", every other one "0".
  static void markConnected(const QString& serial);
  // The current device's flag (when one is stored), then "refreshLeftMenu" in any case.
  static void markCurrentDevice(const QString& flag);
  // Like markCurrentDevice, but nothing at all happens without a current device.
  static void markCurrentDeviceIfAny(const QString& flag);
  // A drop reported: the current device is no longer connected, unless the link is connected
  // again already (a switch made meanwhile). Then "refreshLeftMenu".
  static void currentDeviceDropped();
  // A status reply: the current device is connected and takes the reported fields. No
  // "refreshLeftMenu" here; the caller decides when the menu reloads.
  static void storeCurrentStatus(const QVariantMap& status);
  // Drops the link's device, if it has one, and clears every device's flag. True if it did.
  static bool disconnectAndClearFlags();

  // --- switching devices ---
  // Scans for the device of this serial and makes it the current one. False (and nothing
  // changed) for a serial without a device id.
  static bool connectDevice(const QString& serial);
  // The stored Bluetooth state says the phone's Bluetooth is switched off.
  static bool isBluetoothOff();
  // The link has no device, or one that is disconnected or on its way there.
  static bool isLinkIdle();
  // The link is connected to the device of this serial (by its advertised name).
  static bool isLinkConnectedTo(const QString& serial);

  // --- names ---
  static QString defaultNameFormat(ProductKind kind);
  static QString defaultName(ProductKind kind, int number);
  // A name the app gave (ORBIX or TESMA default form).
  static bool isDefaultName(const QString& name);
  // Numbers the stored default names 1, 2, … in table order, each keeping its product word;
  // returns the number the next one gets.
  static int renumberDefaultNames();
  // After a delete: the selfie-light default names numbered 1, 2, … in table order; others,
  // mirror default names included, keep their text.
  static void renumberSelfieLightNames();

  // --- the landing page ---
  // The add-device landing page in this stack, if it is there.
  static ConnectTesmaVC* landingPage(platform::NavigationController* nav);
  // Gives the landing page its connect-failed look and pops back to it. False (nothing done)
  // when the stack holds none.
  static bool backToLandingPageFailed(platform::NavigationController* nav);
};
