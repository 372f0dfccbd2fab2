#include "accounts/GuideLoginVC.h"

GuideLoginVC::GuideLoginVC(QObject* parent) : platform::ViewController(parent) {}
