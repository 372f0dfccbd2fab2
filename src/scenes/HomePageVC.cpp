#include "scenes/HomePageVC.h"

HomePageVC::HomePageVC(QObject* parent) : platform::ViewController(parent) {}
