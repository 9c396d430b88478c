# The layers of src/, bottom to top: the one table that the build, scripts/check-layers and README's
# layout table follow. Each folder is one static library, pinwick_<folder>, linked to its Qt module
# and to the folders named after it, all of which stand above it here. A file includes only its own
# folder and those: an include that points up fails the check, and most often the link.

macro(pinwick_layer folder qt)
  list(APPEND PINWICK_LAYERS ${folder})
  set(PINWICK_LAYER_QT_${folder} ${qt})
  set(PINWICK_LAYER_USES_${folder} ${ARGN})
endmacro()

set(PINWICK_LAYERS)
#             folder      Qt       the folders it uses
pinwick_layer(text        Core)
pinwick_layer(model       Core     text)
pinwick_layer(fs          Core     text)
pinwick_layer(store       Core     fs model text)
pinwick_layer(handoff     Core     fs model text)
pinwick_layer(mcp         Core     handoff model)
pinwick_layer(bridge      Core     handoff)
pinwick_layer(documents   Core     model text)
pinwick_layer(settings    Core     fs handoff model)
pinwick_layer(platform    Widgets  model settings)
pinwick_layer(ink         Widgets  model platform)
pinwick_layer(editor      Widgets  ink model settings text)
pinwick_layer(card        Widgets  editor ink model platform settings)
pinwick_layer(stack       Widgets  card ink model platform)
pinwick_layer(desk        Widgets  card editor handoff model platform settings stack store)
pinwick_layer(look        Widgets  ink platform)
pinwick_layer(manage      Widgets  desk documents fs ink look model platform settings stack store text)
pinwick_layer(onboarding  Widgets  card desk fs ink look model platform settings stack store)
pinwick_layer(app         Widgets  bridge desk fs handoff ink look manage model onboarding platform settings store)
