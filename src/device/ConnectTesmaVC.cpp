#include "device/ConnectTesmaVC.h"

ConnectTesmaVC::ConnectTesmaVC(QObject* parent) : platform::ViewController(parent) {}
