// tests/platform/DependentLibrary.cpp
// A library that imports the planted one, to see where its imports come from.
extern "C" __declspec(dllimport) int OrxPlantedValue();

extern "C" __declspec(dllexport) int OrxDependentValue()
{
    return OrxPlantedValue() + 1;
}
