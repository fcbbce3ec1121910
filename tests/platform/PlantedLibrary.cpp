// tests/platform/PlantedLibrary.cpp
// A library that a test places where only a wrong search would find it.
extern "C" __declspec(dllexport) int OrxPlantedValue()
{
    return 7;
}
