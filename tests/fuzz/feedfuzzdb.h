// The database and program folder the feed engine's fuzz targets work in:
// made once per process in a temporary folder, from the shipped schema.
// Every input runs inside a transaction that is rolled back, so each one
// meets the same empty tree.
#pragma once

#include <string>

class CDatabase;
class CDataStore;

// The program folder (with its Temp folder) and the open database; aborts
// when they cannot be made.
void PrepareFuzzDatabase();
// The database PrepareFuzzDatabase opens, and its store.
CDatabase& FuzzDatabase();
CDataStore& FuzzStore();
// Removes the files an input left in Temp.
void ClearFuzzTemp();
std::string FuzzFolder();
