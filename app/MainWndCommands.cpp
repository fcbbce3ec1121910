// app/MainWndCommands.cpp
#include "app/MainWndCommands.h"
#include <algorithm>
#include <iterator>

namespace {

// Every id of the three MainWndCommand tables, sorted.
const WORD kCommandIds[] = {
    5010, 5011, 5012, 5013, 5016, 5017, 5018, 5019, 5020, 5021, 5022, 5051, 5053, 5054, 5057, 5058, 5059,
    5063, 5065, 5068, 5069, 5070, 5071, 5072, 5106, 5109, 5112, 5125, 5144, 5148, 5160, 5169, 5171, 5174,
    5175, 5176, 5182, 5188, 5189, 5193, 5197, 5198, 5200, 5201, 5202, 5203, 5204, 5205, 5207, 5208, 5211,
    5212, 5213, 5214, 5216, 5217, 5218, 5219, 5220, 5223, 5224, 5225, 5227, 5229, 5230, 10017, 10239,
};

struct Range {
    WPARAM first;
    WPARAM last;
    MainCommandRoute route;
    bool checkQueue;
};

const Range kRanges[] = {
    {32841, 32990, kRouteLanguage, false},
    {10037, 10235, kRouteMoveToQueue, true},
    {10247, 10446, kRouteStartQueue, true},
    {10450, 10649, kRouteStopQueue, true},
    {33510, 33759, kRouteToolbarImages, false},
};

} // namespace

bool IsMainWndCommandId(WPARAM id)
{
    return id <= 0xFFFF && std::binary_search(std::begin(kCommandIds), std::end(kCommandIds), (WORD)id);
}

bool IsCrossProcessCommand(WPARAM id)
{
    return id == 5054 || id == 5016 || id == 10004;
}

MainCommandTarget ClassifyMainCommand(WPARAM wParam, int queueCount)
{
    if (wParam < 3)
        return {kRouteNothing, 0};
    for (const Range& r : kRanges) {
        if (wParam < r.first || wParam > r.last)
            continue;
        // The move range counts from 10036, the main queue's own id.
        int index = r.route == kRouteMoveToQueue ? (int)(wParam - 10036) : (int)(wParam - r.first);
        if (r.checkQueue && (queueCount < 0 || index >= queueCount))
            return {kRouteNothing, index};
        return {r.route, index};
    }
    if (IsMainWndCommandId(wParam))
        return {kRouteCommand, (int)wParam};
    return {kRouteBase, 0};
}
