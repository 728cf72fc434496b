/*
 * Exercises the runtime class information made by the dynamic, creatable and serial macros. It
 * checks class name and size, and that IsKindOf walks the chain of base classes. CreateObject
 * works only for creatable classes. Schema numbers mark serialisable classes. Exceptions are
 * thrown by pointer and released with Delete, which leaves alone those not marked for automatic
 * deletion.
 */
#include "qnmfc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class CShape : public CObject {
    // Runtime information only, with no factory, so CreateObject on this class returns null.
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
    // Adds a factory; the radius of 7 read back later shows the object is default-constructed.
    DECLARE_DYNCREATE(CCircle)
public:
    int radius = 7;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CStamp : public CObject {
    DECLARE_SERIAL(CStamp)
};
// Schema 2 is recorded in m_wSchema and makes IsSerializable true.
IMPLEMENT_SERIAL(CStamp, CObject, 2)

TEST(CObjectTest, RuntimeClassChainAnswersIsKindOf)
{
    CCircle circle;
    EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircle");
    // m_nObjectSize is the size of the most derived class.
    EXPECT_EQ(circle.GetRuntimeClass()->m_nObjectSize, static_cast<int>(sizeof(CCircle)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
    // IsKindOf follows m_pBaseClass from CCircle through CShape to CObject, and CStamp is not on
    // that chain.
    EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CStamp)));
    EXPECT_FALSE(CStamp().IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_EQ(RUNTIME_CLASS(CShape)->m_pBaseClass, RUNTIME_CLASS(CObject));
}

TEST(CObjectTest, CreateObjectOnlyForCreatableClasses)
{
    // CreateObject hands back a heap object the caller owns, hence the unique_ptr.
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CCircle)->CreateObject());
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(static_cast<CCircle*>(made.get())->radius, 7);
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
}

TEST(CObjectTest, SchemaMarksSerialisableClasses)
{
    EXPECT_TRUE(CStamp().IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(CStamp)->m_wSchema, 2u);
    EXPECT_FALSE(CCircle().IsSerializable());
    EXPECT_TRUE(CStringArray().IsSerializable());
}

TEST(CExceptionTest, ThrownByPointerCaughtByBaseAndDeleted)
{
    bool caught = false;
    try {
        // The arguments are the cause, OS error 2 and the file name, each read back from the
        // caught object.
        AfxThrowFileException(CFileException::fileNotFound, 2, "x.bin");
    } catch (CException* e) {
        caught = true;
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        auto* fe = static_cast<CFileException*>(e);
        EXPECT_EQ(fe->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(fe->m_lOsError, 2);
        EXPECT_STREQ(fe->m_strFileName, "x.bin");
        // The handler receives a heap object by pointer and must release it with Delete.
        e->Delete();
    }
    EXPECT_TRUE(caught);
}

TEST(CExceptionTest, DeleteLeavesObjectsThatAreNotAutoDeleted)
{
    CArchiveException onStack(CArchiveException::endOfFile);
    // With m_bAutoDelete FALSE, Delete must not free the object, so the stack instance stays
    // usable.
    onStack.m_bAutoDelete = FALSE;
    onStack.Delete();  // a heap free of a stack object would fail under ASan
    EXPECT_EQ(onStack.m_cause, CArchiveException::endOfFile);

    // Thrown twice to show the instance passed to the first handler's Delete can still be thrown
    // afterwards.
    for (int i = 0; i < 2; ++i) {
        try {
            AfxThrowMemoryException();
        } catch (CMemoryException* e) {
            e->Delete();  // the shared instance survives to be thrown again
        }
    }
}

TEST(CExceptionTest, ErrorMessageIsTruncatedToTheBuffer)
{
    CArchiveException e(CArchiveException::endOfFile, "rec.ini");
    char big[200];
    UINT help = 99;
    // The help context is set to 0, and the message names the file.
    ASSERT_TRUE(e.GetErrorMessage(big, sizeof big, &help));
    EXPECT_EQ(help, 0u);
    EXPECT_NE(std::strstr(big, "rec.ini"), nullptr);
    char small[6];
    std::memset(small, 'x', sizeof small);
    // A 6-byte buffer holds 5 characters plus the terminator.
    ASSERT_TRUE(e.GetErrorMessage(small, sizeof small));
    EXPECT_EQ(std::strlen(small), 5u);
}

}  // namespace
