#pragma once
// The data one planet's parts share. This holds the noise settings and the
// clock that the noise lookups and the displaced geometry read; the planet's
// textures, meshes, camera and placement join it with the planet itself.
#include <cstdint>

class PlanetParams {
public:
    float noiseSize = 64.0f;
    // 0 until the planet loads its resources, then 2 / noiseSize.
    float noiseFrequency = 0.0f;
    int32_t noiseOctaves = 8;
    float noiseLacunarity = 2.0f;
    float noiseAmplitude = 0.2f;
    float noiseGain = 0.55f;
    float seaFloorLimit = 0.2f;
    float seaFloorTransition = 0.1f;
    float seaFloorAmp = 0.5f;
    // Planet clock in seconds; the waves run on it.
    float time = 0.0f;
    float radius = 40.0f;
};
