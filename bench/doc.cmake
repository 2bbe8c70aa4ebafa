# pugixml (XML) and RapidJSON (JSON) are the peers of the document figures;
# the product never links them.
find_package(pugixml REQUIRED)
find_package(RapidJSON REQUIRED)
kv_bench(doc LIBS kv_core pugixml::pugixml)
target_include_directories(bench_doc PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
