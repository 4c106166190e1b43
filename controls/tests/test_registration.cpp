// The controls offered to form designers.

#include "P_trw_test_xe.h"
#include "Registration.h"
#include "RoundLed.h"
#include "TextEdit.h"
#include "ZnStringGrid.h"

#include <QMetaObject>
#include <QPluginLoader>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#ifdef QZ_DESIGNER_PLUGIN
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#endif

namespace {

// Registers the package twice on purpose: the list must still hold three entries, in the order
// grid, lamp, edit field.
TEST(Registration, PackageRegistersThreeControlsOnce)
{
    EXPECT_EQ(P_trw_test_xe::Description(), "P_TRW_TEST_XE");
    P_trw_test_xe::RegisterPackage();
    P_trw_test_xe::RegisterPackage();
    const auto components = RegisteredComponents();
    // ASSERT rather than EXPECT, because the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0].Class.MetaObject, &TZnStringGrid::staticMetaObject);
    EXPECT_EQ(components[1].Class.MetaObject, &TRoundLed::staticMetaObject);
    EXPECT_EQ(components[2].Class.MetaObject, &TExtendEdit::staticMetaObject);
    for (const auto& component : components) {
        EXPECT_EQ(component.Page, "TRW_Components");
        // Created without a parent, so the unique_ptr is the only owner.
        std::unique_ptr<QWidget> widget(component.Class.Create(nullptr));
        // Proves that the factory builds the very class its meta-object names, not a base class or
        // another control.
        EXPECT_STREQ(widget->metaObject()->className(), component.Class.MetaObject->className());
    }
}

#ifdef QZ_DESIGNER_PLUGIN
// Loads the built plugin from the path in the macro and goes through the interfaces Designer uses.
TEST(Registration, DesignerPluginOffersTheControls)
{
    QPluginLoader loader(QStringLiteral(QZ_DESIGNER_PLUGIN));
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(instance);
    ASSERT_NE(collection, nullptr);
    const auto widgets = collection->customWidgets();
    ASSERT_EQ(widgets.size(), 3);
    QStringList names;
    for (QDesignerCustomWidgetInterface* widget : widgets) {
        names << widget->name();
        EXPECT_EQ(widget->group(), "TRW_Components");
        std::unique_ptr<QWidget> created(widget->createWidget(nullptr));
        ASSERT_NE(created, nullptr);
        // Checks the class by name, so the test needs no cast to a type that lives in the plugin.
        EXPECT_TRUE(created->inherits(widget->name().toLatin1().constData()));
    }
    // Compares the order as well as the names.
    EXPECT_EQ(names, (QStringList{"TZnStringGrid", "TRoundLed", "TExtendEdit"}));
}
#endif

}  // namespace
