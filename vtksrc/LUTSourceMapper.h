// LUTSourceMapper: one poly data mapper per glyph source: 0 cube, 1 sphere,
// 2 cylinder along z, 3 cone along z, then the data sets added. A value
// selects a mapper through equal steps of the value range; an index selects
// one directly, wrapping around the table.
#ifndef LUTSOURCEMAPPER_H
#define LUTSOURCEMAPPER_H

#include <vector>

class vtkAlgorithm;
class vtkDataSet;
class vtkPolyData;
class vtkPolyDataMapper;

class LUTSourceMapper {
 public:
  LUTSourceMapper();
  ~LUTSourceMapper();
  LUTSourceMapper(const LUTSourceMapper&) = delete;
  LUTSourceMapper& operator=(const LUTSourceMapper&) = delete;

  void AddSource(vtkDataSet* dataSet);
  void SetTableRange(float min, float max);
  void Build();
  vtkPolyDataMapper* GetSourceMapper(double value);
  vtkPolyDataMapper* GetSourceMapperAt(int index);

  int Count;
  double Minimum;
  double Maximum;
  double* Thresholds;
  std::vector<vtkPolyDataMapper*> Mappers;
  std::vector<vtkPolyData*> Sources;  // outputs of the sources' pipelines

 private:
  // A source given by the output of a pipeline.
  void addOutput(vtkAlgorithm* algorithm);
  int ThresholdCount;  // the entries of Thresholds
};

#endif
