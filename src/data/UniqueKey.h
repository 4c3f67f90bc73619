// The suite's unique keys: 22 characters of a 64-character alphabet made from a new GUID; they
// identify the records of the suite's tables and name their record locks.
#pragma once

#include <QString>

// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|": a character's value is its
// place, counted from 0.
extern const QString UniqueKeyAlphabet;

// A new key from a new random GUID; its first character is 0, 1, 2 or 3.
QString NewUniqueKey();
// The hexadecimal digits of the text, in order, upper-cased.
QString HexDigitsOnly(const QString& AText);
// The hexadecimal digits of the text cut into groups of three from the right (the leftmost group
// holds what remains); each group gives the characters at (value / 64) and (value % 64).
QString HexToKey(const QString& AText);
