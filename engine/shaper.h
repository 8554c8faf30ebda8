// The arctangent waveshaper at the end of the effects chain.
#pragma once

constexpr int kShaperLength = 512;
constexpr int kShaperStartLength = 256;  // the length recorded before the table is built

// table[i] = atanf(i / 256.0f) * 0.9032210f for i = 0 .. length-1.
void buildShaperTable(float* table, int length);

// Shapes count samples in place through the table (odd-symmetric, straight continuation past
// the table's end).
void shapeBlock(const float* table, int length, float drive, float* buffer, int count);
