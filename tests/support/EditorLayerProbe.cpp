// A program of the window's editing alone: the item editor over the window's data, no
// window. Its link line shows what the editor library pulls in (the layer test).
#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

int main()
{
    PromotionData data;
    ItemEditor editor(data);
    return editor.editing() ? 1 : 0;
}
