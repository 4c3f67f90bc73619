// The pictures of the menu window: one per module button and the logo of the lower panel, drawn
// here so that the program carries no image files.
#pragma once

#include <QIcon>
#include <QPixmap>

enum class ModulePicture { Intake, Transfer, Callers, Clinic, Diary, Events, Setup, Finder, Office, Tracker };

// A 48 × 48 picture for a module button.
QIcon modulePicture(ModulePicture picture);
// The product's emblem and name on a transparent ground, `height` pixels high.
QPixmap menuLogo(int height);
