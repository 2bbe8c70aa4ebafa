#pragma once
// The stages of a shader program, numbered as the source rewriting and the
// program's stage table count them.
enum ShaderStage {
    VertexStage = 0,
    TessControlStage = 1,
    TessEvaluationStage = 2,
    GeometryStage = 3,
    FragmentStage = 4,
};
