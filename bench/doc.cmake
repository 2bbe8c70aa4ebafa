# pugixml is the peer of the XML figures; the product never links it.
find_package(pugixml REQUIRED)
kv_bench(doc LIBS kv_core pugixml::pugixml)
