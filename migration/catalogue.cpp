#include "migration/step.h"

namespace zelvan {

const std::vector<MigrationStep>& StepCatalogue() {
  static const std::vector<MigrationStep> catalogue = [] {
    std::vector<MigrationStep> all;
    for (auto group : {Steps400To401(), Steps401To405(), Steps405To408(), Steps408To411(),
                       Steps411To413(), Steps413To416(), Steps416To419(), Steps419To422(),
                       Steps422To425(), Steps425To427(), Steps427To429(), Steps429To430(),
                       Steps430To432(), Steps432To435(), Steps435To438(), Steps438To441(),
                       Steps441To445()})
      all.insert(all.end(), group.begin(), group.end());
    return all;
  }();
  return catalogue;
}

}  // namespace zelvan
