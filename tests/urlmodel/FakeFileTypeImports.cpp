// tests/urlmodel/FakeFileTypeImports.cpp
// Makes the stand-in library import the planted one of tests/platform, to see where the program
// lets the library's imports come from.
extern "C" __declspec(dllimport) int OrxPlantedValue();

extern "C" __declspec(dllexport) int FakeFileTypeImportedValue()
{
    return OrxPlantedValue();
}
