#pragma once

#include <string>
#include <string_view>

namespace tessik::bridges {

// A UI Automator dump as one line per labelled node:
//   <screen platform="android">
//     <Button clickable center="540,1200">OK</Button>
//   </screen>
// Labels are copied as the dump writes them (entities stay, nothing is escaped); a node
// whose bounds cannot be read is centred at 0,0. The text is searched, not parsed as XML.
std::string convertUIXMLToHTML(std::string_view xml);

}  // namespace tessik::bridges
