// Frame rendering: black background, stars, the red square, the blended green rosette.
// Every shape goes through the one vertex buffer: locked, filled from the start, drawn.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace rosette {

// One whole frame, presented. Returns the code of the first failing call; the blend switches'
// results are not examined.
d3d8::HRESULT Render(d3d8::IDirect3DDevice8* FDevice, d3d8::IDirect3DVertexBuffer8* FVertexBuffer);

d3d8::HRESULT DrawStars(d3d8::IDirect3DDevice8* FDevice,
                        d3d8::IDirect3DVertexBuffer8* FVertexBuffer);
d3d8::HRESULT DrawSquare(d3d8::IDirect3DDevice8* FDevice,
                         d3d8::IDirect3DVertexBuffer8* FVertexBuffer, float X, float Y);
d3d8::HRESULT DrawRosette(d3d8::IDirect3DDevice8* FDevice,
                          d3d8::IDirect3DVertexBuffer8* FVertexBuffer);

} // namespace rosette
